// The loaded program and its listing. The text lives in a mapping of its own, sized to
// the file: a new program returns the old one's memory to the system at once, and pages
// the text never reaches cost nothing.
#include "gcode/program_buffer.h"

#include <sys/mman.h>

#include "gcode/program_loader.h"
#include "gcode/session.h"
#include "vekbus/vekbus.h"

namespace {

constexpr int kListingRows = 7;

char g_emptyLine[1] = {'\0'};  // the text of an empty program; never written

}  // namespace

ProgramBuffer::ProgramBuffer() : text_(g_emptyLine) { index_.Clear(); }

ProgramBuffer::~ProgramBuffer() { Release(); }

bool ProgramBuffer::Allocate(size_t size) {
  Release();
  // No huge pages asked for: with the kernel's usual setting a fault in such a region may
  // reclaim and compact memory until a huge page is free, a wait without bound.
  void* area = mmap(nullptr, size + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return false;
  text_ = static_cast<char*>(area);
  areaBytes_ = size + 1;
  return true;
}

void ProgramBuffer::Release() {
  if (areaBytes_ > 0) munmap(text_, areaBytes_);
  text_ = g_emptyLine;
  areaBytes_ = 0;
  textSize_ = 0;
  lineCount = 0;
  index_ = LineIndex();  // its memory goes too
  index_.Clear();
}

void ProgramBuffer::MakeEmpty() {
  Release();
  lineCount = 1;
}

int LoadProgram(Session& session, const char* path, std::string* detail) {
  ProgramLoader loader;
  int result = loader.Begin(session.program, path);
  if (result == ProgramLoader::kReading) {
    InterpreterView* view = session.view;
    if (view) view->SetCursor(Cursor::Busy);
    while ((result = loader.Continue(session.program)) == ProgramLoader::kReading) {
    }
    if (view) view->SetCursor(Cursor::Default);
  }
  if (detail) *detail = loader.detail();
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

void ProgramOpened(Session& session, int result, const std::string& detail) {
  const char* message = result == -1   ? "Could not open selected G-Code file"
                        : result == -2 ? "G-Code file too large"
                        : result == -3 ? "G-Code file has too many lines"
                                       : nullptr;
  if (message) SimpleMsgBox(detail.empty() ? message : (std::string(message) + "\n" + detail).c_str());
  ShowListing(session, 0);
  session.program.currentLine = 0;
  session.interp.feedPerSecond = 0.0f;
  session.interp.ResetProgramModes();
}

void OpenProgramFile(Session& session, const char* path) {
  std::string detail;
  int result = LoadProgram(session, path, &detail);
  ProgramOpened(session, result, detail);
}
