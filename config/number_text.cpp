#include "config/number_text.h"

#include <charconv>

#include "config/number_scan.h"

bool number_scan::ConvertGeneral(const char* begin, const char* end, float& magnitude) {
  // The span is known to be a plain decimal number, so from_chars sees no sign, no "inf"
  // or "nan", and converts with correct rounding.
  auto result = std::from_chars(begin, end, magnitude, std::chars_format::general);
  return result.ec == std::errc() && result.ptr == end;
}

const char* ReadInt(const char* p, const char* end, int32_t& value) {
  return number_scan::ScanInt<true>(p, end, value);
}

const char* ReadReal(const char* p, const char* end, float& value) {
  bool upperExponent;
  return number_scan::ScanReal<true>(p, end, value, upperExponent);
}
