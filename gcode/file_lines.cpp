// Buffer line -> file line, from the line ends just before each indexed line.
#include "gcode/file_lines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The file's line ends in text[from, to), sixteen bytes at a time: every LF, and every CR
// that is not the CR of a CR LF pair. Only when to starts a line of the loaded text: then
// every CR and LF in between stands in the runs that end lines, and no pair straddles to.
int32_t LineEndsIn(std::string_view text, int32_t from, int32_t to) {
  int32_t ends = 0;
  int32_t i = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  while (i + 17 <= to) {  // the byte after each block is read too: below to
    // One count per byte place, which grows by at most one per block: summed before it
    // could wrap.
    __m128i counts = zero;
    for (int blocks = 0; blocks < 255 && i + 17 <= to; ++blocks, i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 1));
      const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(bytes, cr));
      counts = _mm_sub_epi8(counts, _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), loneCr));
    }
    const __m128i sums = _mm_sad_epu8(counts, zero);  // two 64-bit sums of eight places
    ends += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
  }
#endif
  for (; i < to; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && !(i + 1 < to && text[i + 1] == '\n'))) ++ends;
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
  if (k < lineCount_ && lineStart_[k] <= size && lineStart_[known_] <= lineStart_[k]) {
    knownLine_ += LineEndsIn(text_, lineStart_[known_], lineStart_[k]);
    known_ = k;
    return knownLine_;
  }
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
