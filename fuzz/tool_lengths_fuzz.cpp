// ReadToolLengths on any file: fills at most the twenty entries.
#include <cstdlib>
#include <cstring>

#include "config/machine_config.h"
#include "fuzz/fuzz_support.h"

// Puts the tool table between two guard arrays, loads the input into it through a scratch file,
// and aborts on a result other than 0 or -2 or on a changed guard byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  struct {
    float before[4];
    ToolLengthTable tools;
    float after[4];
  } guarded;
  std::memset(&guarded, 0x5A, sizeof guarded);
  int result = ReadToolLengths(guarded.tools, WriteScratchFile(data, size));
  if (result != 0 && result != -2) std::abort();
  // The first guard sits at offset 0 of the struct, so indexing from the struct's own address
  // covers it.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&guarded);
  for (size_t i = 0; i < sizeof guarded.before; ++i) if (bytes[i] != 0x5A) std::abort();
  const unsigned char* tail = reinterpret_cast<const unsigned char*>(guarded.after);
  for (size_t i = 0; i < sizeof guarded.after; ++i) if (tail[i] != 0x5A) std::abort();
  return 0;
}
