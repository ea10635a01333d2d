// The loaded program and its listing. The file is read in one pass straight into the text
// area; line terminators become zeros and each line's first character is indexed. Empty
// lines are not indexed, except that line 0 always starts at offset 0.
#include "gcode/program_buffer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdio>
#include <cstring>
#include <new>

#include "gcode/session.h"
#include "vekbus/vekbus.h"

namespace {

constexpr size_t kLineStartBytes = sizeof(int32_t) * ProgramBuffer::kMaxLines;
constexpr size_t kAreaBytes = kLineStartBytes + ProgramBuffer::kTextSize;

// One block for both areas, large enough to be mapped on its own: its pages cost nothing
// until a program touches them. No huge pages are asked for: with the kernel's usual
// setting a fault in such a region reclaims and compacts memory until a huge page is free,
// a wait without bound on a busy machine, while the 700 small faults of a 2.4 MB program
// cost about 0.6 ms.
void* AllocateAreas() { return ::operator new(kAreaBytes); }

void ReleaseAreas(void* area) { ::operator delete(area); }

}  // namespace

ProgramBuffer::ProgramBuffer()
    : area_(AllocateAreas()),
      lineStart_(static_cast<int32_t*>(area_)),
      text_(static_cast<char*>(area_) + kLineStartBytes) {
  text_[0] = '\0';
  lineStart_[0] = 0;
}

ProgramBuffer::~ProgramBuffer() { ReleaseAreas(area_); }

namespace {

constexpr int kListingRows = 7;

// Line ends: CR and LF, which become zeros, and a zero byte in the file, which already is.
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// The first line end at or after i (or size), sixteen bytes at a time while none holds one.
int NextLineEnd(const char* text, int i, int size) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                      _mm_cmpeq_epi8(bytes, zero));
    if (const int mask = _mm_movemask_epi8(ends)) return i + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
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
  session.interp.ResetProgramModes();
}
