// Point generation: speed profile, joints, arcs, feed hold and the counts conversion.
#include "corvane/path_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "corvane/planner.h"

namespace corvane {
namespace {

// 1024 counts per unit, 30 points/s, feed 7.5/s and acceleration 56.25/s^2:
// feedPerTick 0.25, accelPerTick 0.0625.
class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(StoreScalesAndAccel(&pl.params, 1024, 1024, 1024, 56.25f), 0);
    SetFeedPerSecond(&pl.params, 7.5f);
    ClearSegList(&pl.list, {0, 0, 0});
  }
  void Lines(std::initializer_list<float> xs) {
    for (float x : xs) ASSERT_GE(AddLineSeg(&pl.list, pl.params, {x, 0, 0}), 0);
  }
  int Next(PathCounts* c) { return GetNextPathPoint(&pl.state, &pl.list, pl.params, c); }
  // Runs the path to its end; the X counts, the final flag only on the last point.
  std::vector<int32_t> RunX() {
    std::vector<int32_t> xs;
    PathCounts c;
    for (int r = 0; r == 0 && xs.size() < 100000;) {
      r = Next(&c);
      EXPECT_GE(r, 0);
      xs.push_back(c.x);
    }
    EXPECT_EQ(Next(&c), kPointNone);
    return xs;
  }
  Planner pl;
};

TEST_F(GeneratorTest, OneUnitLineInEightPoints) {
  const std::vector<int32_t> expected = {64, 192, 384, 640, 832, 960, 1024, 1024};
  struct Case {
    const char* name;
    std::initializer_list<float> ends;
  };
  const Case cases[] = {
      {"one line", {1}},
      {"split at 0.5", {0.5f, 1}},                      // tick 4 carries 0.125 into line 2
      {"eighths with an empty line", {0.125f, 0.25f, 0.375f, 0.375f, 0.5f, 0.625f, 0.75f,
                                      0.875f, 1}},       // several joints crossed per tick
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSegList(&pl.list, {0, 0, 0});
    Lines(c.ends);
    EXPECT_FLOAT_EQ(ResetPath(&pl.state, &pl.list), 1.0f);
    EXPECT_EQ(RunX(), expected);
  }
}

TEST_F(GeneratorTest, OriginAndScaleSignTruncateTowardZero) {
  struct Case {
    float coordinate, origin, scale;
    int32_t counts;
  };
  const Case cases[] = {
      {-0.3f, 0, 1024, -307}, {0.3f, 0, -1024, -307}, {0.5f, 0.25f, 1000, 750},
      {0.1f, -0.2f, 2000, -200}, {1e10f, 0, 1000, std::numeric_limits<int32_t>::max()},
      {-1e10f, 0, 1000, std::numeric_limits<int32_t>::min()}, {NAN, 0, 1000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToCounts(c.coordinate, c.origin, c.scale), c.counts)
        << c.coordinate << " + " << c.origin << " x " << c.scale;
  }
}

TEST_F(GeneratorTest, EmptyAndZeroLengthPathsEndAtOnce) {
  ClearSegList(&pl.list, {0.5f, 0.25f, 1});
  EXPECT_EQ(ResetPath(&pl.state, &pl.list), 0.0f);
  PathCounts c;
  EXPECT_EQ(Next(&c), kPointFinal);  // an empty path ends where it starts
  EXPECT_EQ(c.x, 512);
  EXPECT_EQ(c.y, 256);
  EXPECT_EQ(c.z, 1024);
  EXPECT_EQ(Next(&c), kPointNone);

  ASSERT_EQ(AddLineSeg(&pl.list, pl.params, {0.5f, 0.25f, 1}), 0);
  ResetPath(&pl.state, &pl.list);
  pl.params.feedPerTick = 0;  // standing still on a zero-length line: its start, no NaN
  EXPECT_EQ(Next(&c), kPointOrdinary);
  EXPECT_EQ(c.x, 512);
  SetFeedPerSecond(&pl.params, 7.5f);
  EXPECT_EQ(Next(&c), kPointFinal);
  EXPECT_EQ(c.y, 256);
}

TEST_F(GeneratorTest, FeedHoldComesToRestAndResumes) {
  Lines({100});
  ResetPath(&pl.state, &pl.list);
  PathCounts c;
  for (int i = 0; i < 10; ++i) Next(&c);
  ASSERT_FLOAT_EQ(pl.state.speed, 0.25f);

  pl.params.feedPerTick = 0;
  const float speeds[] = {0.1875f, 0.125f, 0.0625f, 0.0f, 0.0f};
  int32_t last = c.x;
  for (float speed : speeds) {
    EXPECT_EQ(Next(&c), kPointOrdinary);
    EXPECT_FLOAT_EQ(pl.state.speed, speed);
    EXPECT_EQ(c.x - last, int32_t(speed * 1024));
    last = c.x;
  }
  SetFeedPerSecond(&pl.params, 7.5f);
  Next(&c);
  EXPECT_FLOAT_EQ(pl.state.speed, 0.0625f);
  EXPECT_EQ(c.x - last, 64);
}

TEST_F(GeneratorTest, FeedHoldDuringFinalBrakingIsIgnored) {
  Lines({1});
  ResetPath(&pl.state, &pl.list);
  PathCounts c;
  for (int i = 0; i < 5; ++i) Next(&c);  // the fifth tick starts braking
  ASSERT_EQ(pl.state.decelerating, 1);
  pl.params.feedPerTick = 0;
  std::vector<int32_t> rest;
  for (int r = 0; r == 0;) {
    r = Next(&c);
    rest.push_back(c.x);
  }
  EXPECT_EQ(rest, (std::vector<int32_t>{960, 1024, 1024}));
}

TEST_F(GeneratorTest, FeedChangeRampsByOneAccelerationStep) {
  Lines({100});
  ResetPath(&pl.state, &pl.list);
  PathCounts c;
  for (int i = 0; i < 10; ++i) Next(&c);
  SetFeedPerSecond(&pl.params, 3.0f);  // 0.1 per tick
  const float speeds[] = {0.1875f, 0.125f, 0.1f, 0.1f};
  for (float speed : speeds) {
    Next(&c);
    EXPECT_FLOAT_EQ(pl.state.speed, speed);
  }
}

// Arc in the YZ plane, clockwise seen from +X: checks the frame's orientation and the
// sampling at phi = segDist / radius, and that the last point is the stored end.
TEST_F(GeneratorTest, ArcPointsLieOnTheCircleAndEndExactly) {
  ASSERT_EQ(StoreScalesAndAccel(&pl.params, 100000, 100000, 100000, 56.25f), 0);
  const Vector3 start = {0.5f, 1.5f, 0}, center = {0.5f, 0, 0}, end = {0.5f, 0, 1.5f};
  ClearSegList(&pl.list, start);
  ASSERT_EQ(AddArcSeg(&pl.list, pl.params, end, center, {-1, 0, 0}), 0);
  const float r = 1.5f;
  EXPECT_NEAR(ResetPath(&pl.state, &pl.list), r * (6.28319 - std::numbers::pi / 2), 1e-5);

  PathCounts c;
  int points = 0;
  for (int result = 0; result == 0; ++points) {
    result = Next(&c);
    if (result == kPointFinal) break;
    // Sweeping clockwise about -X from +Y: (y, z) = r (cos phi, -sin phi).
    const double phi = pl.state.segDist / r;
    EXPECT_NEAR(c.x, 50000, 1);
    EXPECT_NEAR(c.y, 100000 * r * std::cos(phi), 2);
    EXPECT_NEAR(c.z, -100000 * r * std::sin(phi), 2);
  }
  EXPECT_GT(points, 10);
  EXPECT_EQ(c.x, 50000);
  EXPECT_EQ(c.y, 0);
  EXPECT_EQ(c.z, 150000);
}

}  // namespace
}  // namespace corvane
