// Which segment of a path a stop point lies in: the nearest of those streamed, the earliest
// of those about as near, so that a contour crossing itself is cut again from the earlier
// block rather than skipped to the later one.
#include <gtest/gtest.h>

#include <memory>

#include "gcode/interpreter.h"

namespace {

constexpr double kAsNear = 0.001;  // two counts at 2000 counts per unit

// A path from (0, 0) that comes back across its first line: out along X, up, back, then
// down through (1, 0) on a line and round a half circle about (1, -1.5).
std::unique_ptr<MotionBlocks> CrossingPath() {
  auto m = std::make_unique<MotionBlocks>();
  m->kind = MotionBlocks::kPath;
  const float ends[][3] = {{2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, -1, 0}, {1, -2, 0}};
  for (const auto& end : ends) {
    MotionBlocks::Segment& s = m->segments[m->segmentCount];
    s.block = m->segmentCount;
    std::copy(end, end + 3, s.end);
    ++m->segmentCount;
  }
  MotionBlocks::Segment& arc = m->segments[4];  // (1, -1) round to (1, -2), bulging to X 1.5
  arc.arc = 1;
  const float centre[3] = {1, -1.5f, 0}, normal[3] = {0, 0, -1};
  std::copy(centre, centre + 3, arc.centre);
  std::copy(normal, normal + 3, arc.normal);
  m->streamed = 4;
  return m;
}

TEST(MotionBlocks, StopPointLiesInTheNearestSegmentStreamedTheEarliestWhereTheyCross) {
  const std::unique_ptr<MotionBlocks> path = CrossingPath();
  const struct {
    const char* where;
    double point[3];
    int streamed;
    int segment;
  } cases[] = {
      {"on the first line", {0.5, 0, 0}, 4, 0},
      {"on the way back", {1.5, 1, 0}, 4, 2},
      {"where the path crosses itself", {1, 0, 0}, 4, 0},
      {"a count off the crossing, nearer the later line", {1.0001, 0.0004, 0}, 4, 0},
      {"on the later line, clear of the first", {1, -0.5, 0}, 4, 3},
      {"on the arc, off its chord", {1.5, -1.5, 0}, 4, 4},
      {"a little off the arc, after a coast", {1.52, -1.5, 0}, 4, 4},
      {"where the planner has not streamed yet", {1, -0.5, 0}, 2, 0},
  };
  for (const auto& c : cases) {
    path->streamed = c.streamed;
    EXPECT_EQ(SegmentStoppedIn(*path, c.point, kAsNear), c.segment) << c.where;
  }
}

}  // namespace
