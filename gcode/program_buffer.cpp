// The loaded program and its listing. The file is read in one pass straight into the text
// area; line terminators become zeros and each line's first character is indexed. Empty
// lines are not indexed, except that line 0 always starts at offset 0.
#include "gcode/program_buffer.h"

#include <cstdio>
#include <cstring>

#include "gcode/session.h"
#include "vekbus/vekbus.h"

ProgramBuffer::ProgramBuffer()
    : text_(new char[kTextSize]), lineStart_(new int32_t[kMaxLines]) {
  text_[0] = '\0';
  lineStart_[0] = 0;
}

namespace {

constexpr int kListingRows = 7;

// Line ends: CR and LF, which become zeros, and a zero byte in the file, which already is.
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// The first line end at or after i (or size). Eight bytes at a time while none holds one.
int NextLineEnd(const char* text, int i, int size) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  auto hasZeroByte = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    uint64_t ends = hasZeroByte(word) | hasZeroByte(word ^ (kOnes * '\r')) |
                    hasZeroByte(word ^ (kOnes * '\n'));
    if (ends) break;
  }
  while (i < size && !IsLineEnd(text[i])) ++i;
  return i;
}

// Turns the bytes in text[0, size) into terminated, indexed lines. Returns 0, or -2 when
// the text area is full, or -3 when the 100,000th line starts; on a limit only the lines
// read completely are kept, so no line is cut.
int IndexLines(ProgramBuffer& program, int size) {
  char* text = program.text();
  int32_t* lineStart = program.lineStart();
  int lineCount = 1;
  lineStart[0] = 0;
  int i = NextLineEnd(text, 0, size);
  while (i < size) {
    text[i++] = '\0';  // the line end at i
    if (i == size) break;
    if (text[i] == '\r' || text[i] == '\n') continue;  // more line ends: no line between
    // Any other byte after a zero starts a line, a zero byte of the file included.
    if (lineCount == ProgramBuffer::kMaxLines - 1) {
      program.lineCount = lineCount;  // the 100,000th line is dropped
      return i + 1 == ProgramBuffer::kTextSize ? -2 : -3;  // a full area is reported first
    }
    lineStart[lineCount++] = i;
    i = NextLineEnd(text, i, size);
  }
  if (size < ProgramBuffer::kTextSize) {
    text[size] = '\0';
    program.lineCount = lineCount;
    return 0;
  }
  // Full: the last position needs the final zero, so the line running into it is cut
  // and is not kept. A program of one cut line becomes one empty line.
  if (text[size - 1] != '\0') {
    if (lineCount > 1) --lineCount;
    else text[0] = '\0';
  }
  program.lineCount = lineCount;
  return -2;
}

}  // namespace

int LoadProgram(Session& session, const char* path) {
  // Opened before anything is touched, so a file that cannot be opened keeps the program.
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return -1;
  InterpreterView* view = session.view;
  if (view) view->SetCursor(Cursor::Busy);
  ProgramBuffer& program = session.program;
  size_t size = std::fread(program.text(), 1, ProgramBuffer::kTextSize, file);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  int result;
  if (failed && size == 0) {
    result = -1;  // e.g. a folder: nothing was read, the program stays
  } else if (failed) {
    program.text()[0] = '\0';  // partly overwritten: an empty program is all that is sound
    program.lineStart()[0] = 0;
    program.lineCount = 1;
    result = -1;
  } else {
    result = IndexLines(program, static_cast<int>(size));
  }
  if (view) view->SetCursor(Cursor::Default);
  return result;
}

void ShowListing(Session& session, int line) {
  ProgramBuffer& program = session.program;
  int first = line < 3 ? 0 : line - 3;
  int selected = line < 3 ? line : 3;
  int end = first + kListingRows < program.lineCount ? first + kListingRows : program.lineCount;
  int rows = end > first ? end - first : 0;
  program.listingFirst = first;
  program.listingRows = rows;
  program.listingSelected = selected;
  if (!session.view) return;
  const char* texts[kListingRows];
  for (int row = 0; row < rows; ++row) texts[row] = program.Line(first + row);
  session.view->ListingChanged(texts, rows, selected);
}

void OpenProgramFile(Session& session, const char* path) {
  switch (LoadProgram(session, path)) {
    case -1:
      SimpleMsgBox("Could not open selected G-Code file");
      break;
    case -2:
      SimpleMsgBox("G-Code file too large");
      break;
    case -3:
      SimpleMsgBox("G-Code file has too many lines");
      break;
    default:
      break;
  }
  ShowListing(session, 0);
  session.program.currentLine = 0;
  session.interp.feedPerSecond = 0.0f;
  session.interp.ForgetMotionMode();
}
