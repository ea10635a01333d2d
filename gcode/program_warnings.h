// Warnings about a program's text: each construct that the console does not carry out, or
// reads otherwise than a common controller would (G91, G28, work offsets, lower-case words,
// ";" comments, parameters, ...), quoted as written, with what happens to it here. Found
// on demand over a whole program, never while a program runs; lines without anything to
// warn about cost one pass over their characters.
#ifndef GCODE_PROGRAM_WARNINGS_H
#define GCODE_PROGRAM_WARNINGS_H

#include <string>
#include <string_view>
#include <vector>

class ProgramBuffer;

struct ProgramWarning {
  int line;          // as numbered by the caller of the scan (see below)
  bool movesTool;    // the construct can change where the tool goes
  std::string text;  // "G28": ignored: ...
};

// Warnings of the loaded program; line = the buffer's 0-based line index.
std::vector<ProgramWarning> FindProgramWarnings(const ProgramBuffer& program);

// Warnings of a file's text, split into lines as the loader splits them; line = the file's
// own 1-based line number (LF, CR LF and a lone CR each end a line).
std::vector<ProgramWarning> FindTextWarnings(std::string_view text);

#endif
