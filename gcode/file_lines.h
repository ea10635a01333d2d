// Which line of the file each line of the program buffer came from. The loader indexes
// only lines with text (a run of line ends makes one line end), so the buffer's line k is
// not the file's line k + 1 once the file has empty lines; people want the file's number.
#ifndef GCODE_FILE_LINES_H
#define GCODE_FILE_LINES_H

#include <cstdint>
#include <string_view>
#include <vector>

// fileText is the file as loaded and lineStart the loader's index into it (the loader
// keeps every byte at its offset). A line's own text holds no CR or LF, so the file's line
// ends between two indexed lines are the CR and LF bytes just before the second one: LF,
// CR LF and a lone CR each end one line.
//
// Counts on demand, forward from the last answer (from the top again for an earlier line):
// a run asks in increasing order, and a check of a large program asks only a few times, so
// no table of every line is built.
class FileLineCounter {
 public:
  FileLineCounter() = default;
  FileLineCounter(std::string_view fileText, const int32_t* lineStart, int lineCount);
  // The file's 1-based line number of buffer line k (0 <= k < lineCount).
  int32_t FileLineOf(int k);

 private:
  std::string_view text_;
  const int32_t* lineStart_ = nullptr;
  int lineCount_ = 0;
  int known_ = 0;          // the buffer line counted last
  int32_t knownLine_ = 1;  // and its file line
};

// Element k is the file's 1-based line number of buffer line k.
std::vector<int32_t> BufferLineToFileLine(std::string_view fileText, const int32_t* lineStart,
                                          int lineCount);

#endif
