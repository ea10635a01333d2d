// Positions into command counts: truncation toward zero, but a position that only the
// rounding of a 32-bit real put short of a whole count keeps that count.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "config/counts.h"

namespace {

// Runs a table of positions through PositionToCounts, whose result follows (coordinate + offset) *
// scale: (1.5 + 0.25) * 2000 = 3500. Results too large are held at plus or minus INT32_MAX, and a
// NaN gives 0.
TEST(PositionToCounts, TruncatesRealFractionsAndKeepsCountsLostToRounding) {
  struct Case {
    const char* what;
    float coordinate;
    float offset;
    float scale;
    int32_t counts;
  };
  // The tolerance cannot be one fixed width. Near -10 a float may be off by about 0.00000048, or
  // 0.00095 counts at this scale, yet 0.9998 counts, only 0.0002 short, must still give 0.
  const Case cases[] = {
      {"-0.8 counts", -0.0004f, 0.0f, 2000.0f, 0},
      {"+0.8 counts", 0.0004f, 0.0f, 2000.0f, 0},
      {"-0.8 counts, reversed axis", 0.0004f, 0.0f, -2000.0f, 0},
      {"0.9998 counts", 0.0004999f, 0.0f, 2000.0f, 0},
      {"-21.6 counts", -0.0108f, 0.0f, 2000.0f, -21},
      {"offset", 1.5f, 0.25f, 2000.0f, 3500},
      {"typed -0.011, 21.9999999 counts", -0.011f, 0.0f, 2000.0f, -22},
      {"count -21 read back", static_cast<float>(-21 / 2000.0), 0.0f, 2000.0f, -21},
      {"count 21 read back under a distant origin", static_cast<float>(21 / 2000.0 - 10.0), 10.0f,
       2000.0f, 21},
      {"count 23999 read back", static_cast<float>(23999 / 2000.0), 0.0f, 2000.0f, 23999},
      {"millimetres, 78.74 counts per unit", static_cast<float>(-1234 / 78.74), 0.0f, 78.74f,
       -1234},
      {"beyond 32 bits", 1e9f, 0.0f, 2000.0f, INT32_MAX},
      {"beyond 32 bits, negative", -1e9f, 0.0f, 2000.0f, -INT32_MAX},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.0f, 2000.0f, 0},
      {"infinite", std::numeric_limits<float>::infinity(), 0.0f, 2000.0f, INT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PositionToCounts(c.coordinate, c.offset, c.scale), c.counts) << c.what;
  }
}

}  // namespace
