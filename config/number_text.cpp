#include "config/number_text.h"

#include <charconv>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips leading white space and an optional sign; returns where the digits should start.
const char* SkipBlanksAndSign(const char* p, const char* end, bool& negative) {
  while (p < end && IsBlank(*p)) ++p;
  negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  return p;
}

}  // namespace

const char* ReadInt(const char* p, const char* end, int32_t& value) {
  bool negative;
  p = SkipBlanksAndSign(p, end, negative);
  const char* digits = p;
  int64_t magnitude = 0;
  bool tooLarge = false;
  for (; p < end && IsDigit(*p); ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > int64_t{INT32_MAX} + 1) {
      tooLarge = true;
      magnitude = int64_t{INT32_MAX} + 1;  // keep scanning the digits without overflowing
    }
  }
  if (p == digits) return nullptr;
  int64_t signedValue = negative ? -magnitude : magnitude;
  if (tooLarge || signedValue > INT32_MAX) return nullptr;
  value = static_cast<int32_t>(signedValue);
  return p;
}

const char* ReadReal(const char* p, const char* end, float& value) {
  bool negative;
  p = SkipBlanksAndSign(p, end, negative);
  const char* mantissa = p;
  int digits = 0;
  for (; p < end && IsDigit(*p); ++p) ++digits;
  if (p < end && *p == '.') {
    for (++p; p < end && IsDigit(*p); ++p) ++digits;
  }
  if (digits == 0) return nullptr;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    if (q < end && IsDigit(*q)) {
      while (q < end && IsDigit(*q)) ++q;
      p = q;
    }
  }
  // The span is known to be a plain decimal number, so from_chars sees no sign, no
  // "inf" or "nan", and converts with correct rounding.
  float magnitude = 0.0f;
  auto result = std::from_chars(mantissa, p, magnitude, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != p) return nullptr;
  value = negative ? -magnitude : magnitude;
  return p;
}
