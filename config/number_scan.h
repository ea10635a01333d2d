// The digit loops behind ReadInt and ReadReal, inline so that the G-code parser runs them
// in its own loop. Each takes text up to an end pointer (kBounded) or zero-terminated
// text: a zero stops every loop as any other character outside a number does, so the two
// forms read the same number when end points at the terminator.
#ifndef CONFIG_NUMBER_SCAN_H
#define CONFIG_NUMBER_SCAN_H

#include <cstdint>

#include "config/number_text.h"

namespace number_scan {

// The character at p, or a zero at the end of a bounded text.
template <bool kBounded>
inline char Peek(const char* p, const char* end) {
  return kBounded && p >= end ? '\0' : *p;
}

// The digit's value, or 10 and more for any other character.
inline unsigned DigitOf(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }

// Skips leading white space and an optional sign; true when the sign is "-".
template <bool kBounded>
inline bool SkipBlanksAndSign(const char*& p, const char* end) {
  char c = Peek<kBounded>(p, end);
  if (DigitOf(c) < 10) return false;  // the usual cases first: digits or a minus at once
  if (c == '-') {
    ++p;
    return true;
  }
  while (IsBlank(c)) c = Peek<kBounded>(++p, end);
  if (c != '+' && c != '-') return false;
  ++p;
  return c == '-';
}

// ReadInt's reading.
template <bool kBounded>
inline const char* ScanInt(const char* p, const char* end, int32_t& value) {
  const bool negative = SkipBlanksAndSign<kBounded>(p, end);
  const char* digits = p;
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;  // the magnitude of INT32_MIN
  int64_t magnitude = 0;                              // held at kLimit + 1 once past it
  for (unsigned d; (d = DigitOf(Peek<kBounded>(p, end))) < 10; ++p) {
    magnitude = magnitude * 10 + d;
    if (magnitude > kLimit) magnitude = kLimit + 1;
  }
  if (p == digits || magnitude > kLimit || (magnitude == kLimit && !negative)) return nullptr;
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return p;
}

// The conversion of a plain decimal span (digits, a point, an exponent) that the short
// form below does not take; false when a 32-bit float cannot hold it.
bool ConvertGeneral(const char* begin, const char* end, float& magnitude);

// Powers of ten that a float holds exactly.
constexpr float kExactPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr uint64_t kExactFloatMantissa = uint64_t{1} << 24;

// ReadReal's reading; upperExponent tells whether the number took an exponent written
// with "E" (a word letter to the G-code parser).
template <bool kBounded>
inline const char* ScanReal(const char* p, const char* end, float& value, bool& upperExponent) {
  const bool negative = SkipBlanksAndSign<kBounded>(p, end);
  const char* const mantissa = p;
  uint64_t whole = 0;  // the digits as one integer; wraps when long, which the general path takes
  unsigned d;  // after each loop: DigitOf the character that ended it
  for (; (d = DigitOf(Peek<kBounded>(p, end))) < 10; ++p) whole = whole * 10 + d;
  const char* fraction = p;  // the first fraction digit; p as well when there is no point
  if (d == DigitOf('.')) {
    if (p == mantissa && DigitOf(Peek<kBounded>(p + 1, end)) >= 10) return nullptr;  // no digit
    fraction = ++p;
    for (; (d = DigitOf(Peek<kBounded>(p, end))) < 10; ++p) whole = whole * 10 + d;
  } else if (p == mantissa) {
    return nullptr;  // no digit
  }
  if (d == DigitOf('e') || d == DigitOf('E')) {
    const char* q = p + 1;
    char c = Peek<kBounded>(q, end);
    if (c == '+' || c == '-') c = Peek<kBounded>(++q, end);
    if (DigitOf(c) < 10) {
      while (DigitOf(Peek<kBounded>(q, end)) < 10) ++q;
      upperExponent = d == DigitOf('E');
      float magnitude;
      if (!ConvertGeneral(mantissa, q, magnitude)) return nullptr;
      value = negative ? -magnitude : magnitude;
      return q;
    }
  }
  upperExponent = false;
  float magnitude;
  // The usual G-code number: at most 11 characters hold at most 11 digits, so whole has
  // not wrapped, and at most 10 of them follow the point. Then both operands are exact
  // floats, and the one division rounds correctly, as the general conversion would.
  if (p - mantissa <= 11 && whole <= kExactFloatMantissa) {
    magnitude = static_cast<float>(static_cast<int32_t>(whole)) / kExactPow10[p - fraction];
  } else if (!ConvertGeneral(mantissa, p, magnitude)) {
    return nullptr;
  }
  value = negative ? -magnitude : magnitude;
  return p;
}

}  // namespace number_scan

#endif
