// Which line of the file each line of the program buffer came from. The loader indexes
// only lines with text (a run of line ends makes one line end), so the buffer's line k is
// not the file's line k + 1 once the file has empty lines; people want the file's number.
#ifndef TOOLS_TANDO_SIM_FILE_LINES_H
#define TOOLS_TANDO_SIM_FILE_LINES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Element k is the file's 1-based line number of buffer line k, following the loader's
// rules: CR and LF are stored as zeros, buffer line 0 starts at the first byte, and every
// other buffer line starts at a byte stored after a zero (a zero byte in the file counts as
// one too). The file's own lines end at LF, CR LF or a lone CR.
std::vector<int32_t> BufferLineToFileLine(std::string_view text);

// Reads or writes a whole file; false when that failed.
bool ReadWholeFile(const std::string& path, std::string& text);
bool WriteWholeFile(const std::string& path, const std::string& text);

#endif
