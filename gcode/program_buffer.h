// The loaded G-code program: its text, each line terminated by a zero, and the index of
// line starts. Both areas are fixed in size and allocated once, together.
#ifndef GCODE_PROGRAM_BUFFER_H
#define GCODE_PROGRAM_BUFFER_H

#include <cstdint>

struct Session;

class ProgramBuffer {
 public:
  static constexpr int kTextSize = 2500000;
  static constexpr int kMaxLines = 100000;

  ProgramBuffer();
  ~ProgramBuffer();
  ProgramBuffer(const ProgramBuffer&) = delete;
  ProgramBuffer& operator=(const ProgramBuffer&) = delete;

  const char* Line(int index) const { return text_ + lineStart_[index]; }
  char* text() { return text_; }
  int32_t* lineStart() { return lineStart_; }

  int lineCount = 0;    // 0 before any program is loaded
  int currentLine = 0;  // the line Start or Step runs next; lineCount = run to its end

  // What the listing shows now: first line and number of rows, and the highlighted row.
  int listingFirst = 0;
  int listingRows = 0;
  int listingSelected = 0;

 private:
  void* area_;          // both areas, in one block of memory
  int32_t* lineStart_;  // at the start of the block, then
  char* text_;
};

// 0 loaded; -1 cannot be opened; -2 too large; -3 too many lines.
int LoadProgram(Session& session, const char* path);
// Shows the seven-row listing around line, that line highlighted.
void ShowListing(Session& session, int line);
// The file half of the Open button: load, report a failure, refresh the listing, rewind,
// and clear the programmed feed.
void OpenProgramFile(Session& session, const char* path);

#endif
