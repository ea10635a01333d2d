// FindTextWarnings on any text: never reads outside it, numbers every warning with a line
// of the text, and quotes the construct it warns about.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "gcode/program_warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so AddressSanitizer catches any read past the end.
  std::vector<char> text(data, data + size);
  std::string_view view(text.data(), text.size());
  int lineEnds = 0;
  for (char c : view) lineEnds += c == '\n' || c == '\r';
  for (const ProgramWarning& w : FindTextWarnings(view)) {
    if (w.line < 1 || w.line > lineEnds + 1) std::abort();
    if (w.text.size() < 4 || w.text[0] != '"' || w.text.find("\": ") == std::string::npos) std::abort();
  }
  return 0;
}
