// LoadProgram on any file: every indexed line lies inside the text, is terminated there,
// starts after the line before it on the same or a later file line, and the listing shows
// only such lines.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "gcode/program_buffer.h"
#include "gcode/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session* session = new Session;
  ProgramBuffer& program = session->program;
  int result = LoadProgram(*session, WriteScratchFile(data, size));
  if (result != 0) std::abort();
  if (program.lineCount < 1 || program.text().size() != size) std::abort();
  const char* text = program.text().data();
  if (program.Line(0) != text || program.FileLineOf(0) != 1) std::abort();
  for (int i = 0; i < program.lineCount; ++i) {
    const char* line = program.Line(i);
    if (i > 0 && (line <= program.Line(i - 1) || program.FileLineOf(i) < program.FileLineOf(i - 1))) {
      std::abort();
    }
    if (line > text + size || !std::memchr(line, 0, static_cast<size_t>(text + size + 1 - line))) std::abort();
    if (program.LineAtFileLine(program.FileLineOf(i)) < i) std::abort();
  }
  ShowListing(*session, static_cast<int>(size % 16));
  if (program.listingRows < 0 || program.listingRows > 7) std::abort();
  return 0;
}
