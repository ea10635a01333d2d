// Segment list admission: corners, arcs and their consistency checks, the full list.
#include "corvane/seg_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "corvane/path_params.h"

namespace corvane {
namespace {

// 2000 counts per unit on every axis: minLength 0.02; default tolerance (3 degrees).
class SegListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(StoreScalesAndAccel(&params, 2000, 2000, 2000, 10), 0);
    ClearSegList(&list, {0, 0, 0});
  }
  int Line(float x, float y, float z = 0) { return AddLineSeg(&list, params, {x, y, z}); }
  int Arc(Vector3 end, Vector3 center, Vector3 normal) {
    return AddArcSeg(&list, params, end, center, normal);
  }
  PathParams params;
  SegList list;
};

TEST_F(SegListTest, FirstSegmentStartsAtClearPointAndIsNeverRefused) {
  ClearSegList(&list, {5, 5, 1});
  EXPECT_EQ(Line(5, 4, 1), 0);  // any direction: nothing to join
  EXPECT_EQ(Line(6, 4, 1), -1);  // right angle at the joint
  ASSERT_EQ(list.count, 1);
  EXPECT_FLOAT_EQ(list.seg[0].start.y, 5);
  EXPECT_FLOAT_EQ(list.seg[0].length, 1);
}

TEST_F(SegListTest, LineTurnsAgainstTolerance) {
  struct Case {
    float toleranceDeg;  // < 0: the tolerance at load
    double turnDeg;
    int expected;
  };
  const Case cases[] = {
      {-1, 2, 1},  {-1, 4, -1},  // 0.99863 joins 2 degrees, not 4
      {0, 0, 1},   {0, 1, -1},   // 0 degrees: only a straight continuation joins
      {90, 89, 1}, {90, 91, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tolerance " << c.toleranceDeg << " turn " << c.turnDeg);
    PathParams fresh = params;
    if (c.toleranceDeg >= 0) SetToleranceDegrees(&fresh, c.toleranceDeg);
    ClearSegList(&list, {0, 0, 0});
    ASSERT_EQ(AddLineSeg(&list, fresh, {1, 0, 0}), 0);
    const double t = c.turnDeg * std::numbers::pi / 180;
    EXPECT_EQ(AddLineSeg(&list, fresh, {float(1 + std::cos(t)), float(std::sin(t)), 0}),
              c.expected);
  }
}

TEST_F(SegListTest, ShortLinesSkipTheCornerTest) {
  ASSERT_EQ(Line(1, 0), 0);
  EXPECT_EQ(Line(1, 0), 1);        // zero length, accepted as is
  EXPECT_FLOAT_EQ(list.seg[1].length, 0);
  EXPECT_EQ(Line(1, 0.015f), 2);   // sharp turn, but not longer than minLength
  EXPECT_EQ(Line(1, 1), 3);        // its predecessor has no defined end tangent
}

TEST_F(SegListTest, ArcLengthAndDirection) {
  struct Case {
    const char* name;
    Vector3 start, end, center, normal;
    int expected;
    float length;
  };
  const Case cases[] = {
      {"quarter ccw", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, 0, 1.5707964f},
      {"three quarters cw", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, -1}, 0, 4.7123937f},
      {"full circle r=2", {2, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, 0, 1}, 0, 12.56638f},
      {"yz plane", {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, 0, 1.5707964f},
      {"normal scaled", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 5}, 0, 1.5707964f},
      {"end off circle, within minLength", {1, 0, 0}, {0, 1.01f, 0}, {0, 0, 0}, {0, 0, 1}, 0,
       1.5707964f},
      {"end off circle", {1, 0, 0}, {0, 1.03f, 0}, {0, 0, 0}, {0, 0, 1}, -3, 0},
      {"end off plane", {1, 0, 0}, {0, 1, 0.01f}, {0, 0, 0}, {0, 0, 1}, -3, 0},
      {"start off plane", {1, 0, 0.01f}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, -3, 0},
      {"zero normal", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, -3, 0},
      {"normal shorter than minLength", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0.01f}, -3, 0},
      {"end on centre", {0.01f, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, -3, 0},
      // End radius exactly minLength and start on the centre: radii agree within
      // minLength, but the arc has no start direction.
      {"start on centre", {0, 0, 0}, {0.02f, 0, 0}, {0, 0, 0}, {0, 0, 1}, -3, 0},
      {"NaN end", {1, 0, 0}, {NAN, 1, 0}, {0, 0, 0}, {0, 0, 1}, -3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSegList(&list, c.start);
    ASSERT_EQ(Arc(c.end, c.center, c.normal), c.expected);
    if (c.expected < 0) {
      EXPECT_EQ(list.count, 0);
      continue;
    }
    EXPECT_NEAR(list.seg[0].length, c.length, 2e-6);
    EXPECT_FLOAT_EQ(list.seg[0].radius, std::hypot(c.start.x - c.center.x, c.start.y - c.center.y,
                                                   c.start.z - c.center.z));
    EXPECT_FLOAT_EQ(VecLength(list.seg[0].normal), 1);
  }
}

TEST_F(SegListTest, ArcNeedsCoarseAxisBelowFortyCounts) {
  // 30 counts per unit: minLength 40/30, so a unit normal is "too short".
  ASSERT_EQ(StoreScalesAndAccel(&params, 30, 2000, 2000, 10), 0);
  ClearSegList(&list, {2, 0, 0});
  EXPECT_EQ(Arc({0, 2, 0}, {0, 0, 0}, {0, 0, 1}), -3);
  EXPECT_EQ(Arc({0, 2, 0}, {0, 0, 0}, {0, 0, 2}), 0);
}

TEST_F(SegListTest, ArcWithoutScalesStillRefusesDegenerateData) {
  PathParams unset;  // minLength 0
  ClearSegList(&list, {1, 0, 0});
  EXPECT_EQ(AddArcSeg(&list, unset, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}), -3);
  ClearSegList(&list, {0, 0, 0});
  EXPECT_EQ(AddArcSeg(&list, unset, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}), -3);
}

TEST_F(SegListTest, ArcJoinsLineOnlyWhenTangent) {
  struct Case {
    const char* name;
    Vector3 end, center, normal;
    int expected;
  };
  const Case cases[] = {
      {"left turn, ccw about +z", {2, 1, 0}, {1, 1, 0}, {0, 0, 1}, 1},
      {"right turn, cw", {2, -1, 0}, {1, -1, 0}, {0, 0, -1}, 1},
      {"left turn with normal negated reverses", {2, 1, 0}, {1, 1, 0}, {0, 0, -1}, -1},
      {"centre on the line's extension", {3, 0, 0}, {2, 0, 0}, {0, 0, 1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSegList(&list, {0, 0, 0});
    ASSERT_EQ(Line(1, 0), 0);
    EXPECT_EQ(Arc(c.end, c.center, c.normal), c.expected);
    EXPECT_EQ(list.count, c.expected < 0 ? 1 : 2);
  }
  // A line leaving the left-turn arc along its end tangent (+y) joins; one along +x does not.
  ASSERT_EQ(Arc({2, 1, 0}, {1, 1, 0}, {0, 0, 1}), 1);
  EXPECT_EQ(Line(3, 1), -1);
  EXPECT_EQ(Line(2, 2), 2);
}

TEST_F(SegListTest, RefusedAddLeavesListForTheNext) {
  ASSERT_EQ(Line(1, 0), 0);
  ASSERT_EQ(Arc({0, 2, 0}, {0, 0, 0}, {0, 0, 1}), -3);  // end off the circle through the start
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(Line(2, 0), 1);
  EXPECT_EQ(list.seg[1].kind, kLine);
  EXPECT_FLOAT_EQ(list.seg[1].start.x, 1);
}

TEST_F(SegListTest, ListHoldsExactlyOneThousand) {
  for (int i = 0; i < kMaxSegments; ++i) ASSERT_EQ(Line(float(i + 1), 0), i);
  EXPECT_EQ(Line(1001, 0), -2);
  EXPECT_EQ(Arc({1002, 0, 0}, {1001.5f, 0, 0}, {0, 0, 1}), -2);
  EXPECT_EQ(list.count, kMaxSegments);
  ClearSegList(&list, {0, 0, 0});
  EXPECT_EQ(Line(1, 0), 0);
}

TEST(LinePoint, ZeroLengthLineGivesItsStart) {
  Segment s{};
  s.start = s.end = {1, 2, 3};
  const Vector3 p = GetLinePoint(s, 0);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);
  EXPECT_EQ(p.z, 3);
}

}  // namespace
}  // namespace corvane
