#include "tools/tando_sim/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kExactWholeLimit = 9007199254740992.0;  // 2^53: every whole double below is exact
constexpr const char* kReplacement = "\xEF\xBF\xBD";       // U+FFFD

// The length of the UTF-8 sequence at text[i], or 0 when it is not a complete, shortest
// and valid one (overlong forms, surrogates and values past U+10FFFF included).
size_t Utf8Length(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t need;
  unsigned char low = 0x80, high = 0xBF;  // the range of the first continuation byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + need >= text.size()) return 0;  // cut short by the end of the text
  for (size_t k = 1; k <= need; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if (c < low || c > high) return 0;
    low = 0x80;
    high = 0xBF;
  }
  return need + 1;
}

}  // namespace

void AppendJsonInteger(std::string& out, int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void AppendJsonNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == std::trunc(value) && std::fabs(value) <= kExactWholeLimit) {
    AppendJsonInteger(out, static_cast<int64_t>(value));  // -0 too becomes 0
    return;
  }
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  std::string_view shortest(text, static_cast<size_t>(end - text));
  if (shortest.find_first_of(".e") == std::string_view::npos) {
    // A whole number past 2^53 written out in full: only its shortest digits are
    // significant, the rest are zeros ("58956770569689380", not "...376").
    char sci[32];
    const auto sciEnd = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    std::string_view s(sci, static_cast<size_t>(sciEnd - sci));
    const size_t e = s.find('e');
    const int exponent = std::atoi(s.data() + e + 1);
    std::string digits;
    for (char c : s.substr(0, e)) {
      if (c != '.') digits += c;
    }
    const bool negative = digits[0] == '-';
    const size_t wanted = static_cast<size_t>(exponent) + 1 + (negative ? 1 : 0);
    digits.resize(wanted, '0');
    out += digits;
    return;
  }
  out += shortest;
}

// units / 1e5 is the double nearest that decimal, and decimals of five places lie much
// further apart than doubles below 1e10: so the decimal itself, trailing zeros dropped, is
// the shortest text that reads back as the same double. From 0.001 on that text in fixed
// form is never longer than in exponent form, so the general conversion would choose it.
void AppendJsonHundredThousandths(std::string& out, double units) {
  constexpr double kFixedFrom = 100, kExactBelow = 1e15;
  const double magnitude = std::fabs(units);
  if (!(magnitude >= kFixedFrom && magnitude < kExactBelow)) {  // NaN included
    AppendJsonNumber(out, units / 1e5);
    return;
  }
  // Made in a buffer and appended once: a large program's path has millions of numbers.
  char text[32];
  char* end = text;
  if (units < 0) *end++ = '-';
  const auto whole = static_cast<int64_t>(magnitude);
  end = std::to_chars(end, text + sizeof text, whole / 100000).ptr;
  int64_t fraction = whole % 100000;
  if (fraction != 0) {  // else a whole number, written as one
    *end = '.';
    for (int i = 5; i >= 1; --i, fraction /= 10) end[i] = static_cast<char>('0' + fraction % 10);
    end += 6;
    while (end[-1] == '0') --end;
  }
  out.append(text, end);
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = Utf8Length(text, i);
      if (length == 0) {
        out += kReplacement;
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}
