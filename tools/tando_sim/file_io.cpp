// Whole-file reads and writes.
#include "tools/tando_sim/file_io.h"

#include <cstdio>

// The text is cleared only once the file opens, so a failed open leaves the caller's string alone,
// while a read error leaves what was read so far.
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
  // Closing flushes buffered bytes and can fail itself; it comes first so that a short write still
  // closes the file.
  return std::fclose(file) == 0 && ok;
}
