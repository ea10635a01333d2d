// A long path of lines and arcs streamed to the simulated machine in virtual time, with
// AddPathPoints called at the console's supervisor period: the controllers never run dry
// before the last point and stop exactly on the end point.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "corvane/corvane.h"
#include "tests/corvane/sim_machine.h"

namespace {

constexpr float kScale = 2000;  // counts per unit on every axis
constexpr int kBufSize = 30;
constexpr float kFeed = 2;      // units per second
constexpr float kOrigin[3] = {0.5f, 0.25f, -1};

struct Point {
  float x, y, z;
};

// Six rows of 4 units joined by semicircles of radius 0.5, turning left and right in
// turn, each row rising 0.02 in Z (within the 3 degree tolerance); the first row has a
// full circle in its middle. Returns the end point.
Point AddSerpentine(Point p) {
  const float rise = 0.02f, radius = 0.5f;
  for (int row = 0; row < 6; ++row) {
    const float dir = row % 2 == 0 ? 1.0f : -1.0f;
    if (row == 0) {
      p = {p.x + 2, p.y, p.z + rise / 2};
      EXPECT_GE(AddLineSeg(p.x, p.y, p.z), 0);
      EXPECT_GE(AddArcSeg(p.x, p.y, p.z, p.x, p.y + radius, p.z, 0, 0, 1), 0);  // full circle
      p = {p.x + 2, p.y, p.z + rise / 2};
    } else {
      p = {p.x + 4 * dir, p.y, p.z + rise};
    }
    EXPECT_GE(AddLineSeg(p.x, p.y, p.z), 0) << "row " << row;
    if (row == 5) break;
    // Turning toward +Y is counter-clockwise about +Z when running +X, clockwise when -X.
    const Point end = {p.x, p.y + 2 * radius, p.z};
    EXPECT_GE(AddArcSeg(end.x, end.y, end.z, p.x, p.y + radius, p.z, 0, 0, dir), 0)
        << "row " << row;
    p = end;
  }
  return p;
}

int32_t Counts(float v, float origin) { return static_cast<int32_t>((double(v) + origin) * kScale); }

class EndToEnd : public corvane_test::SimMachine, public ::testing::WithParamInterface<int> {};

TEST_P(EndToEnd, ControllersFollowWithoutRunningDry) {
  const int pathFreq = GetParam();
  const double period = kBufSize * 1000.0 / pathFreq / 3 / 1000;  // supervisor tick, s
  ASSERT_EQ(SetPathParams2(pathFreq, kBufSize, 1, 2, 3, 255, 0, kScale, kScale, kScale, 10), 0);
  SetFeedrate(kFeed);
  SetOrigin(kOrigin[0], kOrigin[1], kOrigin[2]);
  SetTangentTolerance(3);

  // Start where the axes stand: machine 0, that is -origin in program coordinates.
  const Point start = {-kOrigin[0], -kOrigin[1], -kOrigin[2]};
  ClearSegList(start.x, start.y, start.z);
  const Point end = AddSerpentine(start);
  const float length = InitPath();
  EXPECT_NEAR(length, 6 * 4 + 5 * std::numbers::pi * 0.5 + 2 * std::numbers::pi * 0.5, 0.01);

  int result = 0, calls = 0;
  const int maxCalls = static_cast<int>(2 * length / kFeed / period) + 10;
  for (; result != -1 && calls < maxCalls; ++calls) {
    result = AddPathPoints();
    ASSERT_NE(result, -2);
    vekbus::SimAdvance(period);
  }
  ASSERT_EQ(result, -1) << "path not sent after " << calls << " calls";

  const int32_t expected[3] = {Counts(end.x, kOrigin[0]), Counts(end.y, kOrigin[1]),
                               Counts(end.z, kOrigin[2])};
  for (int waited = 0; waited < 100; ++waited) {  // until no axis runs a path
    if (!((Axis(1).aux | Axis(2).aux | Axis(3).aux) & 0x40)) break;
    vekbus::SimAdvance(period);
  }
  vekbus::SimAdvance(0.5);  // let the axes settle onto the last point
  for (uint8_t addr = 1; addr <= 3; ++addr) {
    SCOPED_TRACE(::testing::Message() << "axis " << int(addr));
    const vekbus::AxisView v = Axis(addr);
    EXPECT_EQ(v.aux & 0x40, 0);
    EXPECT_EQ(v.underruns, 0);
    EXPECT_EQ(v.pathPoints, 0);
    EXPECT_EQ(sent[addr - 1].back(), expected[addr - 1]);
    EXPECT_EQ(v.commanded, expected[addr - 1]);
    EXPECT_EQ(v.actual, expected[addr - 1]);
  }

  // No step between two points is longer than the feed allows (plus truncation).
  const double maxStep = kFeed / pathFreq + std::sqrt(3.0) / kScale;
  for (size_t i = 1; i < sent[0].size(); ++i) {
    const double dx = (sent[0][i] - sent[0][i - 1]) / double(kScale);
    const double dy = (sent[1][i] - sent[1][i - 1]) / double(kScale);
    const double dz = (sent[2][i] - sent[2][i - 1]) / double(kScale);
    ASSERT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), maxStep) << "point " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(PathRates, EndToEnd, ::testing::Values(30, 60, 120));

}  // namespace
