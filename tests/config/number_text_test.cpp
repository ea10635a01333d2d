// Numbers as the readers and the G-code parser see them: the short decimal form takes a
// fast path, which must round exactly as the general conversion does.
#include <charconv>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "config/number_text.h"

namespace {

// Checks ReadReal and ReadInt by value and by the position where they stop, with nullptr for text
// that holds no number or one out of range. Tables cover the edge cases, and a random run compares
// ReadReal with Reference. Reference strips the sign itself because std::from_chars accepts no
// leading plus.
float Reference(const std::string& text) {
  float value = 0.0f;
  const char* begin = text.data();
  bool negative = *begin == '-';
  if (negative || *begin == '+') ++begin;
  std::from_chars(begin, text.data() + text.size(), value, std::chars_format::general);
  return negative ? -value : value;
}

TEST(NumberText, ReadRealTable) {
  struct Case { const char* text; float value; int used; };
  // 16777217 is 2^24 + 1, halfway between two floats, and rounds to the even 16777216. In "1e" the
  // letter has no digits after it, so only the "1" is used.
  const Case cases[] = {
      {"1", 1.0f, 1},         {"-2.5", -2.5f, 4},       {"+.5", 0.5f, 3},
      {"7.", 7.0f, 2},        {"  0.1X", 0.1f, 5},      {"1E2", 100.0f, 3},
      {"1e", 1.0f, 1},        {"2.5e-1", 0.25f, 6},     {"16777217", 16777216.0f, 8},
      {"0.0000000001", 1e-10f, 12}, {"123456789012345678901", 123456789012345678901.0f, 21},
  };
  for (const Case& c : cases) {
    float value = -99.0f;
    const char* end = c.text + std::strlen(c.text);
    const char* stop = ReadReal(c.text, end, value);
    ASSERT_NE(stop, nullptr) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(stop - c.text, c.used) << c.text;
  }
  for (const char* bad : {"", ".", "-", "e5", "1e39", "-1e39"}) {
    float value = 0.0f;
    EXPECT_EQ(ReadReal(bad, bad + std::strlen(bad), value), nullptr) << bad;
  }
}

TEST(NumberText, ReadIntTable) {
  struct Case { const char* text; int32_t value; int used; };
  const Case cases[] = {
      {"7", 7, 1},           {"-12x", -12, 3},       {" \t+007", 7, 6},
      {"2147483647", INT32_MAX, 10},                 {"-2147483648", INT32_MIN, 11},
      {"3.5", 3, 1},         {"1E2", 1, 1},
  };
  for (const Case& c : cases) {
    // The start value differs from every expected one, so a reader that returns a position without
    // storing a number fails.
    int32_t value = -99;
    const char* stop = ReadInt(c.text, c.text + std::strlen(c.text), value);
    ASSERT_NE(stop, nullptr) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(stop - c.text, c.used) << c.text;
  }
  for (const char* bad : {"", "-", "- 5", "x1", "2147483648", "-2147483649", "99999999999999999999999"}) {
    int32_t value = 0;
    EXPECT_EQ(ReadInt(bad, bad + std::strlen(bad), value), nullptr) << bad;
  }
}

// The end pointer stops a number as any other character would.
TEST(NumberText, EndCutsTheNumber) {
  const char text[] = "-12.5e3";
  struct Case { int length; float value; int used; };
  // Cut to six characters the text is "-12.5e": the unfinished exponent is left unread and the
  // stop stays at five.
  const Case cases[] = {{2, -1.0f, 2}, {4, -12.0f, 4}, {5, -12.5f, 5}, {6, -12.5f, 5}, {7, -12500.0f, 7}};
  for (const Case& c : cases) {
    float value = 0.0f;
    const char* stop = ReadReal(text, text + c.length, value);
    ASSERT_NE(stop, nullptr) << c.length;
    EXPECT_EQ(value, c.value) << c.length;
    EXPECT_EQ(stop - text, c.used) << c.length;
  }
  int32_t integer = 0;
  EXPECT_EQ(ReadInt(text, text + 3, integer), text + 3);
  EXPECT_EQ(integer, -12);
  float real = 0.0f;
  EXPECT_EQ(ReadReal(text, text + 1, real), nullptr);
}

// Every short decimal a CAM program writes must come out bit for bit as the general
// conversion gives it.
TEST(NumberText, ShortDecimalsRoundLikeTheGeneralConversion) {
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(12345);
  for (int i = 0; i < 200000; ++i) {
    int wholeDigits = static_cast<int>(random() % 9);
    int fractionDigits = static_cast<int>(random() % 11);
    std::string text = random() % 2 ? "-" : "";
    for (int d = 0; d < wholeDigits; ++d) text += static_cast<char>('0' + random() % 10);
    // With no whole digits a point and at least one digit are forced, so the text is never just a
    // sign or empty.
    if (fractionDigits > 0 || wholeDigits == 0) {
      text += '.';
      for (int d = 0; d < std::max(fractionDigits, 1); ++d) {
        text += static_cast<char>('0' + random() % 10);
      }
    }
    float value = 0.0f;
    ASSERT_NE(ReadReal(text.data(), text.data() + text.size(), value), nullptr) << text;
    float expected = Reference(text);
    // Comparing bytes also tells -0.0 from 0.0, which == treats as equal; texts such as "-0.0" can
    // occur here.
    ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
  }
}

}  // namespace
