// Whole-file reads and writes for the tool's own needs: the configuration copy and the
// program's bytes for numbering its lines.
#ifndef TOOLS_TANDO_SIM_FILE_IO_H
#define TOOLS_TANDO_SIM_FILE_IO_H

#include <cstddef>
#include <string>
#include <string_view>

// False when the file could not be read or written whole.
bool ReadWholeFile(const std::string& path, std::string& text);
bool WriteWholeFile(const std::string& path, const std::string& text);

// A file's bytes, mapped read-only for as long as this lives: a 2.5 MB program is scanned
// without copying it. text() is empty when the file cannot be mapped (or is empty).
class MappedFile {
 public:
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  std::string_view text() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

#endif
