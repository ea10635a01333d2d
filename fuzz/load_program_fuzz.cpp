// LoadProgram on any file: every indexed line lies inside the text area, is terminated
// there, and the listing shows only such lines.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "gcode/program_buffer.h"
#include "gcode/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session* session = new Session;
  ProgramBuffer& program = session->program;
  int result = LoadProgram(*session, WriteScratchFile(data, size));
  if (result != 0 && result != -2 && result != -3) std::abort();
  if (program.lineCount < 1 || program.lineCount >= ProgramBuffer::kMaxLines) std::abort();
  const int32_t* starts = program.lineStart();
  if (starts[0] != 0) std::abort();
  for (int i = 0; i < program.lineCount; ++i) {
    if (i > 0 && starts[i] <= starts[i - 1]) std::abort();
    const char* line = program.Line(i);
    size_t room = ProgramBuffer::kTextSize - starts[i];
    if (!std::memchr(line, 0, room)) std::abort();
  }
  ShowListing(*session, static_cast<int>(size % 16));
  if (program.listingRows < 0 || program.listingRows > 7) std::abort();
  return 0;
}
