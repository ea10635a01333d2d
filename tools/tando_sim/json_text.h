// JSON values written as text, in the compact form the console's preview reads: numbers
// in their shortest exact form (whole numbers up to 2^53 without a fraction), strings as
// UTF-8 with only the escapes JSON requires.
#ifndef TOOLS_TANDO_SIM_JSON_TEXT_H
#define TOOLS_TANDO_SIM_JSON_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

void AppendJsonInteger(std::string& out, int64_t value);
// Infinities and NaN have no JSON form: null.
void AppendJsonNumber(std::string& out, double value);
// A number rounded to 1e-5, given as its whole count of 1e-5 (a whole number in a double):
// the text AppendJsonNumber(units / 1e5) writes, without the general conversion's cost.
void AppendJsonHundredThousandths(std::string& out, double units);
// Quoted and escaped. Bytes that are not UTF-8 become U+FFFD, one per byte, so that the
// text stays valid JSON whatever a program file holds.
void AppendJsonString(std::string& out, std::string_view text);

#endif
