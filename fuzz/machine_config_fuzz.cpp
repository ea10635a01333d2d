// ReadMachineConfig on any file: never writes past the record, and the port name is
// always terminated within its field.
#include <cstdlib>
#include <cstring>

#include "config/machine_config.h"
#include "fuzz/fuzz_support.h"

namespace {
struct Guarded {
  char before[16];
  MachineConfig config;
  char after[16];
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Guarded guarded;
  std::memset(&guarded, 0x5A, sizeof guarded);
  std::memset(&guarded.config, 0, sizeof guarded.config);
  int result = ReadMachineConfig(guarded.config, WriteScratchFile(data, size));
  if (result != 0 && result != -2) std::abort();
  for (char c : guarded.before) if (c != 0x5A) std::abort();
  for (char c : guarded.after) if (c != 0x5A) std::abort();
  if (!std::memchr(guarded.config.comport, 0, sizeof guarded.config.comport)) std::abort();
  return 0;
}
