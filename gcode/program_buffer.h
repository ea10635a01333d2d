// The loaded G-code program: its text, each line terminated by a zero, and the index of
// line starts with the file line of each. The text is the program's own private copy,
// read once from the file and sized to it: an edit of the file on disk changes nothing
// here, however large the program.
#ifndef GCODE_PROGRAM_BUFFER_H
#define GCODE_PROGRAM_BUFFER_H

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

#include "gcode/line_index.h"

struct Session;

class ProgramBuffer {
 public:
  // Line and file line numbers are ints: a program of more lines is refused.
  static constexpr int kMaxLines = INT_MAX - 1;

  ProgramBuffer();
  ~ProgramBuffer();
  ProgramBuffer(const ProgramBuffer&) = delete;
  ProgramBuffer& operator=(const ProgramBuffer&) = delete;

  const char* Line(int index) const { return text_ + index_.StartOf(index); }
  // The file's 1-based line number of line index (0 <= index < lineCount).
  int FileLineOf(int index) const { return static_cast<int>(index_.FileLineOf(index)); }
  // The last line that starts on or before the file's line fileLine; 0 for none.
  int LineAtFileLine(int fileLine) const { return index_.LineAtFileLine(fileLine); }
  // The whole text as loaded, zeros in place of line ends, with its final zero after it.
  std::string_view text() const { return {text_, textSize_}; }
  size_t memoryBytes() const { return areaBytes_ + index_.bytes(); }

  int lineCount = 0;    // 0 before any program is loaded, and while one loads
  int currentLine = 0;  // the line Start or Step runs next; lineCount = run to its end

  // What the listing shows now: first line and number of rows, and the highlighted row.
  int listingFirst = 0;
  int listingRows = 0;
  int listingSelected = 0;

 private:
  friend class ProgramLoader;
  // Releases the program, then makes room for a text of size characters and its final
  // zero; false when there is none.
  bool Allocate(size_t size);
  void Release();
  // One empty line: what is left when a load fails after the old program was released.
  void MakeEmpty();

  char* text_;
  size_t textSize_ = 0;
  size_t areaBytes_ = 0;  // mapped for the text; 0 while text_ is the static empty line
  LineIndex index_;
};

// 0 loaded; -1 cannot be opened or read; -2 too large for the memory free; -3 too many
// lines. The whole file at once (ProgramLoader reads it in slices); detail, when given,
// receives the message's second line (empty when it needs none).
int LoadProgram(Session& session, const char* path, std::string* detail = nullptr);
// Shows the seven-row listing around line, that line highlighted.
void ShowListing(Session& session, int line);
// The file half of the Open button: load, report a failure, refresh the listing, rewind,
// and clear the programmed feed.
void OpenProgramFile(Session& session, const char* path);
// What Open does once the load has ended with result (detail: the message's second line,
// or empty): the message, the listing, the rewind and the feed.
void ProgramOpened(Session& session, int result, const std::string& detail);

#endif
