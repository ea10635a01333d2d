// Reads a G-code file into the program buffer a slice at a time, so that a window can go
// on answering between slices while a program of hundreds of megabytes loads; tests and
// tools run every slice at once (LoadProgram). Line terminators become zeros and each
// line's first character is indexed with its file line. Empty lines are not indexed,
// except that line 0 always starts at offset 0.
//
//   Begin: open, size, room in memory? -> the old program goes, room for the new one
//   Continue, Continue, ...: read a slice, index the lines it completes
//   the end: the file's last byte read, and the file unchanged since Begin
//
// The file is read, not mapped: a program rewritten on disk while it loads (a CAM system
// posting it again) is refused instead of mixed, and one rewritten later is not touched.
#ifndef GCODE_PROGRAM_LOADER_H
#define GCODE_PROGRAM_LOADER_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

class ProgramBuffer;

class ProgramLoader {
 public:
  static constexpr size_t kSliceBytes = size_t{8} << 20;  // about 10 ms of reading
  static constexpr int kReading = 1;

  ProgramLoader() = default;
  ~ProgramLoader();
  ProgramLoader(const ProgramLoader&) = delete;
  ProgramLoader& operator=(const ProgramLoader&) = delete;

  // kReading, or the result at once: -1 the file cannot be opened (the program stays),
  // -2 it does not fit in the memory free (the program stays; an empty program is left
  // when the room could not be had once the old program had gone).
  int Begin(ProgramBuffer& program, const char* path);
  // Reads and indexes up to sliceBytes more: kReading, or the result: 0 loaded; -1 the
  // file could not be read or changed meanwhile (an empty program is left); -3 too many
  // lines (the lines before the limit are kept).
  int Continue(ProgramBuffer& program, size_t sliceBytes = kSliceBytes);
  bool reading() const { return fd_ >= 0; }
  // Why the load failed, for the message's second line; empty when it needs none.
  const std::string& detail() const { return detail_; }

 private:
  int Fail(ProgramBuffer& program, int result, std::string detail);
  void Close();
  // Indexes the lines that text[scanned_, read_) completes; false at the line limit.
  bool Scan(ProgramBuffer& program);
  int Finish(ProgramBuffer& program);

  int fd_ = -1;
  struct stat opened_ {};     // the file as Begin found it
  size_t size_ = 0;
  size_t read_ = 0;           // bytes read so far
  size_t scanned_ = 0;        // bytes indexed so far
  size_t lineStart_ = 0;      // of the last line indexed
  bool inRun_ = false;        // scanned_ is inside a run of line ends
  bool runCr_ = false;        // and the run's last byte was a CR
  int64_t runEnds_ = 0;       // the file's line ends in the run so far
  std::string detail_;
};

#endif
