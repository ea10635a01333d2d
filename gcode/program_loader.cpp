// The program loader: slices read with read(2) straight into the program's own text, and
// a scan that turns line ends into zeros and indexes the lines behind them.
#include "gcode/program_loader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gcode/program_buffer.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Line ends: CR and LF, which become zeros, and a zero byte in the file, which already is.
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// The first line end at or after i (or end), sixteen bytes at a time while none holds one.
size_t NextLineEnd(const char* text, size_t i, size_t end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  for (; i + 16 <= end; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                      _mm_cmpeq_epi8(bytes, zero));
    if (const int mask = _mm_movemask_epi8(ends)) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < end && !IsLineEnd(text[i])) ++i;
  return i;
}

// The memory the system could give now without swapping, from /proc/meminfo; 0 when it
// cannot tell.
size_t AvailableMemory() {
  std::FILE* info = std::fopen("/proc/meminfo", "r");
  if (!info) return 0;
  char line[128];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, info)) {
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
  }
  std::fclose(info);
  return static_cast<size_t>(kib) * 1024;
}

// What a program of size bytes takes: its text, and its index at about a byte a line.
size_t NeededMemory(size_t size) { return size + size / 4 + kMiB; }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string Megabytes(size_t bytes) { return std::to_string((bytes + kMiB / 2) / kMiB) + " MB"; }

}  // namespace

ProgramLoader::~ProgramLoader() { Close(); }

void ProgramLoader::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int ProgramLoader::Begin(ProgramBuffer& program, const char* path) {
  Close();
  detail_.clear();
  // Opened and sized before anything is touched, so a file that cannot be loaded keeps
  // the program.
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {  // e.g. a folder
    close(fd);
    return -1;
  }
  const auto size = static_cast<size_t>(info.st_size);
  const size_t available = AvailableMemory();
  if (available > 0 && NeededMemory(size) > available + program.memoryBytes()) {
    close(fd);
    detail_ = "It needs about " + Megabytes(NeededMemory(size)) + " of memory; " +
              Megabytes(available + program.memoryBytes()) + " can be had.";
    return -2;
  }
  if (!program.Allocate(size)) {  // the old program goes first
    close(fd);
    program.MakeEmpty();
    detail_ = "There is no room for its " + Megabytes(size) + " in memory.";
    return -2;
  }
  fd_ = fd;
  opened_ = info;
  size_ = size;
  read_ = scanned_ = lineStart_ = 0;
  inRun_ = runCr_ = false;
  runEnds_ = 0;
  program.index_.Reserve(size / 24);  // lines of CAM programs are rarely shorter
  return kReading;
}

int ProgramLoader::Continue(ProgramBuffer& program, size_t sliceBytes) {
  if (fd_ < 0) return -1;
  const size_t until = size_ - read_ < sliceBytes ? size_ : read_ + sliceBytes;
  while (read_ < until) {
    const ssize_t n = read(fd_, program.text_ + read_, until - read_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(program, -1, std::string("It could not be read: ") + std::strerror(errno) + ".");
    if (n == 0) return Fail(program, -1, "It changed while it was read; open it again.");
    read_ += static_cast<size_t>(n);
  }
  const bool final = read_ == size_;
  if (!Scan(program)) {
    program.textSize_ = scanned_;
    program.lineCount = program.index_.count();
    Close();
    return -3;
  }
  return final ? Finish(program) : kReading;
}

// The file must end where it ended at Begin, and be the same file still.
int ProgramLoader::Finish(ProgramBuffer& program) {
  char more = 0;
  ssize_t n;
  do {
    n = read(fd_, &more, 1);
  } while (n < 0 && errno == EINTR);
  struct stat now {};
  if (n != 0 || fstat(fd_, &now) != 0 || !SameFile(now, opened_)) {
    return Fail(program, -1, "It changed while it was read; open it again.");
  }
  program.text_[size_] = '\0';
  program.textSize_ = size_;
  program.lineCount = program.index_.count();
  Close();
  return 0;
}

int ProgramLoader::Fail(ProgramBuffer& program, int result, std::string detail) {
  Close();
  program.MakeEmpty();  // partly read: an empty program is all that is sound
  detail_ = std::move(detail);
  return result;
}

// Runs of line ends between lines: the first byte ends the line before (a zero byte ends
// the block but not the file's line), every CR and LF after it is part of the run, and
// the first other byte starts the next line, a zero byte of the file included. LF, CR LF
// and a lone CR each count as one of the file's line ends. False at the line limit.
bool ProgramLoader::Scan(ProgramBuffer& program) {
  char* text = program.text_;
  LineIndex& index = program.index_;
  size_t i = scanned_;
  const size_t end = read_;
  for (;;) {
    if (!inRun_) {
      i = NextLineEnd(text, i, end);
      if (i == end) break;
      runEnds_ = text[i] == '\0' ? 0 : 1;
      runCr_ = text[i] == '\r';
      text[i++] = '\0';
      inRun_ = true;
    }
    while (i < end && (text[i] == '\r' || text[i] == '\n')) {
      if (text[i] == '\r' || !runCr_) ++runEnds_;
      runCr_ = text[i] == '\r';
      text[i++] = '\0';
    }
    if (i == end) break;  // the run may go on in the next slice
    const int64_t fileLine = index.lastFileLine() + runEnds_;
    if (index.count() == ProgramBuffer::kMaxLines || fileLine > ProgramBuffer::kMaxLines) {
      scanned_ = i;
      return false;
    }
    index.Add(i - lineStart_, runEnds_);
    lineStart_ = i;
    inRun_ = false;
  }
  scanned_ = i;  // a run at the very end ends the text: no line follows it
  return true;
}
