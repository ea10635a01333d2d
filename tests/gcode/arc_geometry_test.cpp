// Arc geometry of a block: centre, radii, sweep and climb, what the planner takes as an arc,
// and what is refused.
#include <gtest/gtest.h>

#include <cmath>

#include "gcode/arc_geometry.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The tables probe both sides of this limit: an end radius of 1.015 against a start radius of 1
// passes and 1.03 is refused; a centre 0.01 off the plane passes and 0.03 is refused.
constexpr double kTolerance = 0.02;  // 40 counts at 2000 counts per unit

struct Normal {
  double x, y, z;
};
// By the right-hand rule, counter-clockwise about +Y runs from Z toward X, so a turn in XZ has the
// opposite sense to one read from X toward Z.
constexpr Normal kXY{0, 0, 1}, kXZ{0, 1, 0}, kYZ{1, 0, 0};

// The offset is counted from the start, not from the origin: start (1, 0, 0) with offset (-1, 0,
// 0) puts the centre at (0, 0, 0).
ArcBlock Centre(Normal n, std::array<double, 3> start, std::array<double, 3> end, std::array<double, 3> offset) {
  ArcBlock b{{start[0], start[1], start[2]}, {end[0], end[1], end[2]}, {n.x, n.y, n.z}, false,
             {offset[0], offset[1], offset[2]}, 0};
  return b;
}

// The sign of r is passed on as it is, because it picks between two centres: from (0, 0) to (1, 1)
// with a radius of 1 they are (1, 0) and (0, 1).
ArcBlock Radius(Normal n, std::array<double, 3> start, std::array<double, 3> end, double r) {
  ArcBlock b{{start[0], start[1], start[2]}, {end[0], end[1], end[2]}, {n.x, n.y, n.z}, true, {0, 0, 0}, r};
  return b;
}

// Turning the normal over is how the tables ask for a clockwise arc. The sweep stays positive: (1,
// 0, 0) to (0, 1, 0) about the origin is 90 degrees about +Z and 270 about -Z.
Normal Negated(Normal n) { return {-n.x, -n.y, -n.z}; }

TEST(ArcGeometry, ShapesOfBothFormsInEveryPlane) {
  struct Case {
    const char* what;
    ArcBlock block;
    std::array<double, 3> centre;
    double radius, sweepDegrees, rise;
  };
  // Where a block is slightly off, the expected values show what gives way. R 0.99 over a chord of
  // 2 grows to the half chord, 1; a centre 0.01 off the plane is brought back into it; a spiral
  // reports its start radius.
  const Case cases[] = {
      {"counter-clockwise quarter", Centre(kXY, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}), {0, 0, 0}, 1, 90, 0},
      {"clockwise three quarters", Centre(Negated(kXY), {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}), {0, 0, 0}, 1, 270, 0},
      {"full circle: end on the start", Centre(kXY, {1, 0, 5}, {1, 0, 5}, {-1, 0, 0}), {0, 0, 5}, 1, 360, 0},
      // Clockwise: the normal points down, so a climb is a negative rise along it.
      {"helix: a full turn climbing 2", Centre(Negated(kXY), {1, 0, 0}, {1, 0, 2}, {-1, 0, 0}), {0, 0, 0}, 1, 360, -2},
      {"XZ plane, helix along Y", Centre(kXZ, {1, 5, 0}, {-1, 4, 0}, {-1, 0, 0}), {0, 5, 0}, 1, 180, -1},
      {"YZ plane", Centre(kYZ, {0, 0, 2}, {0, -2, 0}, {0, 0, -2}), {0, 0, 0}, 2, 90, 0},
      // The radius form: the shorter way for R > 0, the longer for R < 0.
      {"R, clockwise, under half", Radius(Negated(kXY), {0, 0, 0}, {1, 1, 0}, 1), {1, 0, 0}, 1, 90, 0},
      {"R, clockwise, over half", Radius(Negated(kXY), {0, 0, 0}, {1, 1, 0}, -1), {0, 1, 0}, 1, 270, 0},
      {"R, counter-clockwise, under half", Radius(kXY, {0, 0, 0}, {1, 1, 0}, 1), {0, 1, 0}, 1, 90, 0},
      {"R, counter-clockwise, over half", Radius(kXY, {0, 0, 0}, {1, 1, 0}, -1), {1, 0, 0}, 1, 270, 0},
      {"R, helix in XZ", Radius(kXZ, {0, 0, 0}, {2, 3, 0}, 1), {1, 0, 0}, 1, 180, 3},
      {"R a rounding short of the half chord: a half circle", Radius(kXY, {0, 0, 0}, {2, 0, 0}, 0.99), {1, 0, 0},
       1, 180, 0},
      {"centre a rounding off the start's plane", Centre(kXY, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0.01}), {0, 0, 0}, 1,
       90, 0},
      {"slight spiral: end radius within the tolerance", Centre(kXY, {1, 0, 0}, {0, 1.015, 0}, {-1, 0, 0}),
       {0, 0, 0}, 1, 90, 0},
  };
  for (const Case& c : cases) {
    ArcShape a;
    ASSERT_TRUE(ShapeArc(c.block, kTolerance, a)) << c.what;
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(a.centre[axis], c.centre[axis], 1e-12) << c.what;
    EXPECT_NEAR(a.startRadius, c.radius, 1e-12) << c.what;
    EXPECT_NEAR(a.sweep * 180 / kPi, c.sweepDegrees, 1e-9) << c.what;
    EXPECT_NEAR(a.rise, c.rise, 1e-12) << c.what;
    // The arc's points run from the start to the end.
    double p[3];
    ArcPointAt(a, 0, p);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(p[axis], c.block.start[axis], 1e-12) << c.what;
    // For the slight spiral this point lies 1.015 from the centre while startRadius is 1, so a
    // point worked out from the start radius alone would miss the end by 0.015.
    ArcPointAt(a, 1, p);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(p[axis], c.block.end[axis], 1e-12) << c.what;
  }
}

TEST(ArcGeometry, InconsistentArcsAreRefused) {
  // Some rows pass the radius comparison and need a check of their own. With the end on the centre
  // the radii are 0.01 and 0, a difference within the tolerance. Ends that differ only along the
  // normal leave no chord in the plane from which to find a centre.
  const struct {
    const char* what;
    ArcBlock block;
  } cases[] = {
      {"end farther from the centre than the tolerance", Centre(kXY, {1, 0, 0}, {0, 1.03, 0}, {-1, 0, 0})},
      {"centre off the start's plane", Centre(kXY, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0.03})},
      {"no radius: centre on the start", Centre(kXY, {1, 0, 0}, {0, 1, 0}, {0, 0, 0})},
      {"end on the centre", Centre(kXY, {0.01, 0, 0}, {0, 0, 0}, {-0.01, 0, 0})},
      {"R too small for the chord", Radius(kXY, {0, 0, 0}, {2, 0, 0}, 0.97)},
      {"R with ends that meet", Radius(kXY, {0, 0, 0}, {0, 0, 1}, 1)},
      {"not finite", Centre(kXY, {1, 0, 0}, {0, INFINITY, 0}, {-1, 0, 0})},
  };
  for (const auto& c : cases) {
    ArcShape a;
    EXPECT_FALSE(ShapeArc(c.block, kTolerance, a)) << c.what;
  }
}

// The planner takes an arc in its plane above its shortest length; the rest become chords.
TEST(ArcGeometry, WhatThePlannerTakesAsAnArc) {
  MachineConfig config{};
  config.xscale = config.yscale = config.zscale = 2000;
  config.maxang = 3;
  // Must be worked out before zscale changes: with 2000 on every axis, 40 counts are 40 / 2000 =
  // 0.02 units.
  const ArcLimits fine = ArcLimitsOf(config);
  EXPECT_DOUBLE_EQ(fine.tolerance, 0.02);
  config.zscale = 30;  // fewer than 40 counts per unit: the planner refuses every arc
  const ArcLimits coarse = ArcLimitsOf(config);
  // In counts at 2000 per unit, the radius of 0.015 is 30, below 40; the end 0.00017 off the plane
  // is 0.34 of a count and still passes as flat; the climb of 0.0005 is one whole count and does
  // not.
  const struct {
    const char* what;
    ArcBlock block;
    const ArcLimits& limits;
    bool asArc;
  } cases[] = {
      {"quarter of radius 1", Centre(kXY, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}), fine, true},
      {"radius under 40 counts", Centre(kXY, {0.015, 0, 0}, {0, 0.015, 0}, {-0.015, 0, 0}), fine, false},
      {"end a third of a count off the plane", Centre(kXY, {1, 0, 0}, {0, 1, 0.00017}, {-1, 0, 0}), fine, true},
      {"helix of one count", Centre(kXY, {1, 0, 0}, {0, 1, 0.0005}, {-1, 0, 0}), fine, false},
      {"coarse axis", Centre(kXY, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}), coarse, false},
  };
  for (const auto& c : cases) {
    ArcShape a;
    // Every row has to be a valid arc, including those expected to be false below: not fitting the
    // planner is a different answer from being refused.
    ASSERT_TRUE(ShapeArc(c.block, c.limits.tolerance, a)) << c.what;
    EXPECT_EQ(FitsPlannerArc(a, c.limits), c.asArc) << c.what;
  }
}

}  // namespace
