// Quick passes of the program warnings. LineMayWarn looks at one line as the warnings do:
// outside parentheses and before a ";", an unmatched ")" and the G words whose number may
// warn (either case).
// NextPlaceThatMayWarn runs ahead of it over the whole text and stops at any character
// LineMayWarn could stop at, parentheses included; everything else it skips sixteen
// characters at a time through a table of character pairs.
#include "gcode/warning_prefilter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "config/number_text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// G codes that never give a warning in their whole-number form: all but the units (which
// the walk notes, and warns about on a machine without a unit), G43 (noted for G49) and G49.
inline bool QuietG(int32_t code) { return code != 20 && code != 21 && code != 43 && code != 49; }

// What a character asks of the quick pass over the whole text.
enum CharClass : uint8_t {
  kPlain = 0,  // nothing, whatever comes next: digits, signs, points, blanks, zeros, the
               // word letters that never warn, any other character the words skip, ";"
               // (which only ends what may warn)
  kStop,       // starts or ends a comment: LineMayWarn decides
  kWord,       // G: the number after it decides
};

constexpr std::array<uint8_t, 256> kClass = [] {
  std::array<uint8_t, 256> table{};
  table['('] = table[')'] = kStop;
  table['G'] = table['g'] = kWord;
  return table;
}();

// Two characters as one 16-bit number. The pair table below gives the same answer for
// either byte order, so the machine's order does not matter.
uint16_t PairAt(const char* p) {
  uint16_t pair;
  std::memcpy(&pair, p, sizeof pair);
  return pair;
}

// Nonzero unless both characters of the pair are plain.
constexpr std::array<uint8_t, 65536> kPairNotPlain = [] {
  std::array<uint8_t, 65536> table{};
  for (int i = 0; i < 65536; ++i) table[i] = kClass[i & 0xFF] | kClass[i >> 8];
  return table;
}();

// Whether the sixteen characters from p are all plain (written out: two instructions a pair).
bool Plain16(const char* p) {
  const auto notPlain = [p](int i) { return kPairNotPlain[PairAt(p + i)]; };
  return (notPlain(0) | notPlain(2) | notPlain(4) | notPlain(6) | notPlain(8) | notPlain(10) |
          notPlain(12) | notPlain(14)) == 0;
}

// After a G word at p that cannot warn: one to nine digits right after the letter (so
// that the value fits, as the number reader requires), then a quiet code with no point
// after it. nullptr when LineMayWarn must decide instead: no digit right after the letter
// (blanks, a sign), a longer number, or one that may warn.
const char* PastQuietWord(const char* p, const char* end) {
  const char* digits = p + 1;
  const char* last = end - digits > 9 ? digits + 9 : end;  // the digits read stop here
  const char* q = digits;
  int32_t code = 0;
  for (; q < last && IsDigit(*q); ++q) code = code * 10 + (*q - '0');
  if (q == digits || (q < end && IsDigit(*q))) return nullptr;
  return (q < end && *q == '.') || !QuietG(code) ? nullptr : q;
}

}  // namespace

bool LineMayWarn(const char* p) {
  const char* end = p + std::strlen(p);
  int depth = 0;
  int32_t code = 0;
  for (; p < end; ++p) {
    char c = *p;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth < 0) return true;
    } else if (depth != 0) {
      continue;
    } else if (c == ';') {
      return false;  // the rest is a comment
    } else if (c == 'G' || c == 'g') {
      const char* next = ReadInt(p + 1, end, code);
      if (!next) continue;
      if (*next == '.' || !QuietG(code)) return true;
      p = next - 1;
    }
  }
  return false;
}

// Parentheses stop the pass, so it never carries a comment's depth over: each character
// it skips is one LineMayWarn skips at depth 0 (or after a ";", where it looks no further),
// and a zero (a line end) changes nothing there. A G word it skips LineMayWarn reads to the
// same code and skips as well.
const char* NextPlaceThatMayWarn(const char* p, const char* end) {
  for (;;) {
    for (ptrdiff_t chunks = (end - p) / 16; chunks > 0 && Plain16(p); --chunks) p += 16;
    if (end - p >= 16) {
      while (!kPairNotPlain[PairAt(p)]) p += 2;  // one of these eight pairs stops the pass
    } else {
      while (end - p >= 2 && !kPairNotPlain[PairAt(p)]) p += 2;
    }
    // p stops the pass, or the character after it does, or p is the text's last one.
    if (p < end && kClass[static_cast<uint8_t>(*p)] == kPlain) ++p;
    if (p >= end) return end;
    if (kClass[static_cast<uint8_t>(*p)] == kStop) return p;
    const char* next = PastQuietWord(p, end);
    if (!next) return p;
    p = next;
  }
}
