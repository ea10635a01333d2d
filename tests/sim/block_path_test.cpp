// Each block's programmed move as the preview draws it: lines as two points, arcs cut into
// chords that stay on the circle and end exactly at the block's end.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/tando_sim/block_path.h"

namespace {

constexpr float kXY[3] = {0, 0, 1};  // G17's normal

BlockMove Move(int mode, std::array<float, 3> start, std::array<float, 3> end,
               std::array<float, 3> offset = {0, 0, 0}, const float* normal = kXY) {
  BlockMove m{7, mode, {}, {}, {}, {}, false, {}};
  for (int a = 0; a < 3; ++a) {
    m.start[a] = start[a];
    m.end[a] = end[a];
    m.centreOffset[a] = offset[a];
    m.planeNormal[a] = normal[a];
  }
  return m;
}

const float* Point(const ProgramPath& path, int piece, int k) {
  return path.points.data() + 3 * (path.pieces[piece].first + k);
}

TEST(BlockPath, RapidsAndLinesAreTheirTwoEnds) {
  ProgramPath path;
  AppendBlockPath(path, Move(0, {0, 0, 0}, {1, 2, 3}));
  AppendBlockPath(path, Move(1, {1, 2, 3}, {4, 2, 3}));
  AppendBlockPath(path, Move(-1, {4, 2, 3}, {4, 2, 3}));  // no motion: nothing
  ASSERT_EQ(path.pieces.size(), 2u);
  EXPECT_TRUE(path.pieces[0].rapid);
  EXPECT_FALSE(path.pieces[1].rapid);
  EXPECT_EQ(path.pieces[1].line, 7);
  EXPECT_EQ(path.pieces[1].count, 2);
  EXPECT_FLOAT_EQ(Point(path, 1, 1)[0], 4);
}

// Start (1, 0) about the centre (0, 0): where the sweep goes and how far.
TEST(BlockPath, ArcsSweepTheirWayAroundTheCentre) {
  struct Case {
    const char* what;
    int mode;
    std::array<float, 3> end;
    double sweepDegrees;  // signed about +Z
  };
  const Case cases[] = {
      {"counter-clockwise quarter", 3, {0, 1, 0}, 90},
      {"clockwise three quarters to the same end", 2, {0, 1, 0}, -270},
      {"counter-clockwise full turn", 3, {1, 0, 0}, 360},
      {"clockwise half with a helix", 2, {-1, 0, 2}, -180},
  };
  for (const Case& c : cases) {
    ProgramPath path;
    AppendBlockPath(path, Move(c.mode, {1, 0, 0}, c.end, {-1, 0, 0}));
    ASSERT_EQ(path.pieces.size(), 1u) << c.what;
    const int n = path.pieces[0].count;
    EXPECT_EQ(n - 1, static_cast<int>(std::ceil(std::fabs(c.sweepDegrees) / kChordDegrees))) << c.what;
    double swept = 0;
    for (int k = 1; k < n; ++k) {
      const float* a = Point(path, 0, k - 1);
      const float* b = Point(path, 0, k);
      EXPECT_NEAR(std::hypot(b[0], b[1]), 1.0, 1e-5) << c.what << " point " << k;
      swept += std::atan2(a[0] * b[1] - a[1] * b[0], a[0] * b[0] + a[1] * b[1]) * 180 / M_PI;
      EXPECT_GE(b[2], a[2] - 1e-6) << c.what << ": the helix only climbs";
    }
    EXPECT_NEAR(swept, c.sweepDegrees, 1e-3) << c.what;
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(Point(path, 0, n - 1)[a], c.end[a]) << c.what;
  }
}

TEST(BlockPath, ArcInTheXZPlaneStaysInIt) {
  const float xz[3] = {0, 1, 0};  // G18
  ProgramPath path;
  AppendBlockPath(path, Move(3, {1, 5, 0}, {-1, 5, 0}, {-1, 0, 0}, xz));
  for (int k = 0; k < path.pieces[0].count; ++k) {
    const float* p = Point(path, 0, k);
    EXPECT_FLOAT_EQ(p[1], 5);
    EXPECT_NEAR(std::hypot(p[0], p[2]), 1.0, 1e-5);
  }
}

}  // namespace
