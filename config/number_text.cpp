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

// Powers of ten that a float holds exactly.
constexpr float kExactPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr int64_t kExactFloatMantissa = int64_t{1} << 24;

const char* ReadReal(const char* p, const char* end, float& value) {
  bool negative;
  p = SkipBlanksAndSign(p, end, negative);
  const char* mantissa = p;
  int digits = 0, fractionDigits = 0;
  int64_t whole = 0;  // the digits as one integer, while it stays small
  for (; p < end && IsDigit(*p); ++p, ++digits) {
    if (digits < 18) whole = whole * 10 + (*p - '0');
  }
  if (p < end && *p == '.') {
    for (++p; p < end && IsDigit(*p); ++p, ++digits, ++fractionDigits) {
      if (digits < 18) whole = whole * 10 + (*p - '0');
    }
  }
  if (digits == 0) return nullptr;
  bool exponent = false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    if (q < end && IsDigit(*q)) {
      while (q < end && IsDigit(*q)) ++q;
      p = q;
      exponent = true;
    }
  }
  float magnitude = 0.0f;
  if (!exponent && digits < 18 && whole <= kExactFloatMantissa && fractionDigits <= 10) {
    // The usual G-code number: both operands are exact floats, so the one division
    // rounds correctly, as the general conversion would.
    magnitude = static_cast<float>(whole) / kExactPow10[fractionDigits];
  } else {
    // The span is known to be a plain decimal number, so from_chars sees no sign, no
    // "inf" or "nan", and converts with correct rounding.
    auto result = std::from_chars(mantissa, p, magnitude, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != p) return nullptr;
  }
  value = negative ? -magnitude : magnitude;
  return p;
}
