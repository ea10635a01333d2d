// Unit conversions of the path parameters.
#include "corvane/path_params.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane {
namespace {

TEST(PathParams, ValuesAtLoad) {
  const PathParams p;
  EXPECT_EQ(p.pathFreq, 30);
  EXPECT_EQ(p.xAddr, 1);
  EXPECT_EQ(p.yAddr, 2);
  EXPECT_EQ(p.zAddr, 3);
  EXPECT_EQ(p.groupAddr, 255);
  EXPECT_EQ(p.leaderAddr, 0);
  // This is the cosine of 3 degrees, so the tolerance at load equals that of
  // SetToleranceDegrees(&p, 3).
  EXPECT_FLOAT_EQ(p.cosTolerance, 0.99863f);
}

TEST(PathParams, FeedAndAccelerationPerTick) {
  struct Case {
    int32_t pathFreq;
    float feed, accel;
    float feedPerTick, accelPerTick;
  };
  const Case cases[] = {
      {30, 7.5f, 56.25f, 0.25f, 0.0625f},
      {30, 3.0f, 9.0f, 0.1f, 0.01f},
      {60, 6.0f, 36.0f, 0.1f, 0.01f},
      {120, 6.0f, 144.0f, 0.05f, 0.01f},
      {100, 3.0f, 9.0f, 0.1f, 0.01f},  // unknown rates convert as 30
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pathFreq);
    PathParams p;
    p.pathFreq = c.pathFreq;
    // The rate is set before both conversions because each uses it when called. Feed is divided by
    // the rate and acceleration by its square: 7.5 / 30 = 0.25 and 56.25 / 900 = 0.0625.
    ASSERT_EQ(StoreScalesAndAccel(&p, 1000, 1000, 1000, c.accel), 0);
    SetFeedPerSecond(&p, c.feed);
    EXPECT_FLOAT_EQ(p.feedPerTick, c.feedPerTick);
    EXPECT_FLOAT_EQ(p.accelPerTick, c.accelPerTick);
  }
}

TEST(PathParams, MinLengthOverPathAxes) {
  PathParams p;
  p.zAddr = 0;
  // The minimum length is 40 counts on the coarsest path axis, by scale magnitude: 40 / 2000 =
  // 0.02 here, and 40 / 100 = 0.4 once Z takes part.
  ASSERT_EQ(StoreScalesAndAccel(&p, 2000, -4000, 0, 1), 0);  // Z scale unchecked on two axes
  EXPECT_FLOAT_EQ(p.minLength, 0.02f);
  p.zAddr = 3;
  ASSERT_EQ(StoreScalesAndAccel(&p, 2000, -4000, 100, 1), 0);
  EXPECT_FLOAT_EQ(p.minLength, 0.4f);
}

TEST(PathParams, BadScaleKeepsFormerValues) {
  PathParams p;
  ASSERT_EQ(StoreScalesAndAccel(&p, 2000, 2000, 2000, 9), 0);
  const float scales[][3] = {{0.5f, 2000, 2000}, {2000, -0.9f, 2000}, {2000, 2000, 0}, {NAN, 2000, 2000}};
  for (const auto& s : scales) {
    // Each row spoils one axis. Acceleration 900 would give 1 per tick if stored, so 0.01 below,
    // from 9 / 900, shows that a refused call leaves it alone too.
    EXPECT_EQ(StoreScalesAndAccel(&p, s[0], s[1], s[2], 900), -2);
    EXPECT_EQ(p.xScale, 2000);
    EXPECT_EQ(p.yScale, 2000);
    EXPECT_FLOAT_EQ(p.minLength, 0.02f);
    EXPECT_FLOAT_EQ(p.accelPerTick, 0.01f);
  }
}

TEST(PathParams, ToleranceUsesTheGivenDegreeFactor) {
  PathParams p;
  SetToleranceDegrees(&p, 0);
  EXPECT_EQ(p.cosTolerance, 1.0f);
  SetToleranceDegrees(&p, 90);
  // cos(90 x 0.017453) is about 2.6e-5, not 0 as with pi/180.
  EXPECT_GT(p.cosTolerance, 2e-5f);
  EXPECT_LT(p.cosTolerance, 3e-5f);
}

TEST(PathParams, RateBitOfIoControl) {
  // Only bit 0x40 follows the rate, set at 120 and cleared at 60 and 30; the other bits pass
  // through, as 0xFF to 0xBF shows.
  EXPECT_EQ(IoCtrlForRate(0x18, 120), 0x58);
  EXPECT_EQ(IoCtrlForRate(0x58, 60), 0x18);
  EXPECT_EQ(IoCtrlForRate(0xFF, 30), 0xBF);
}

}  // namespace
}  // namespace corvane
