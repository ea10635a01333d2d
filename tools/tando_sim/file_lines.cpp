// Buffer line -> file line, from the line ends just before each indexed line.
#include "tools/tando_sim/file_lines.h"

namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The file's line ends in the run of CR and LF bytes that stops at end, going back no
// further than floor.
int32_t LineEndsBefore(std::string_view text, int32_t floor, int32_t end) {
  int32_t ends = 0;
  for (int32_t i = end - 1; i >= floor && IsLineEnd(text[i]); --i) {
    bool crOfCrLf = text[i] == '\r' && i + 1 < end && text[i + 1] == '\n';
    if (!crOfCrLf) ++ends;
  }
  return ends;
}

}  // namespace

FileLineCounter::FileLineCounter(std::string_view fileText, const int32_t* lineStart, int lineCount)
    : text_(fileText), lineStart_(lineStart), lineCount_(lineCount) {}

int32_t FileLineCounter::FileLineOf(int k) {
  if (k < known_) {
    known_ = 0;
    knownLine_ = 1;
  }
  const auto size = static_cast<int32_t>(text_.size());
  for (; known_ < k && known_ + 1 < lineCount_; ++known_) {
    int32_t floor = lineStart_[known_], end = lineStart_[known_ + 1];
    // A file changed since it was loaded no longer matches the index: count one line.
    knownLine_ += end <= size && floor < end ? LineEndsBefore(text_, floor, end) : 1;
  }
  return knownLine_;
}

std::vector<int32_t> BufferLineToFileLine(std::string_view fileText, const int32_t* lineStart,
                                          int lineCount) {
  std::vector<int32_t> fileLine;
  if (lineCount <= 0) return fileLine;
  fileLine.resize(static_cast<size_t>(lineCount));
  FileLineCounter counter(fileText, lineStart, lineCount);
  for (int k = 0; k < lineCount; ++k) fileLine[k] = counter.FileLineOf(k);
  return fileLine;
}
