// Buffer line -> file line, scanned with the program loader's rules.
#include "tools/tando_sim/file_lines.h"

#include <cstdio>

std::vector<int32_t> BufferLineToFileLine(std::string_view text) {
  std::vector<int32_t> fileLine;
  fileLine.reserve(text.size() / 24 + 1);
  fileLine.push_back(1);
  int32_t line = 1;          // file line of the byte being looked at
  bool afterZero = false;    // the loader stores the byte before as a zero
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      bool crOfCrLf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
      if (!crOfCrLf) ++line;
      afterZero = true;
      continue;
    }
    if (afterZero && i > 0) fileLine.push_back(line);
    afterZero = c == '\0';  // kept as it is, and then reads as a line end
  }
  return fileLine;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  text.clear();
  char chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}
