// Reading decimal numbers out of text, shared by the configuration readers and the G-code
// parser. Both forms skip leading white space and stop at the first character that does
// not belong to the number, like the C library's formatted input.
#ifndef CONFIG_NUMBER_TEXT_H
#define CONFIG_NUMBER_TEXT_H

#include <cstdint>

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Integer: optional sign, one or more decimal digits. Returns the position after the last
// digit, or nullptr when no digit stands there or the value does not fit in 32 bits.
const char* ReadInt(const char* p, const char* end, int32_t& value);

// Real: optional sign, digits with an optional decimal point (at least one digit), an
// optional exponent (E or e, optional sign, digits; taken only when digits follow).
// Rounded to the nearest 32-bit float. Returns the position after the number, or nullptr
// when there is none or a 32-bit float cannot hold it (overflow, or underflow below the
// smallest subnormal).
const char* ReadReal(const char* p, const char* end, float& value);

#endif
