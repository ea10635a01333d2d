/*
 * Stands in for the path planner: its C functions append their names and arguments as text to the
 * shared gPlanner, from which a test takes them. Adding a line or an arc also draws its result
 * from NextSegment. The two parameter setters and AddPathPoints leave no record.
 */
#include "tests/gcode/planner_fake.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "corvane/corvane.h"

PlannerFake gPlanner;

std::vector<std::string> PlannerFake::Take() { return std::exchange(calls, {}); }

namespace {

void Record(const char* name, std::initializer_list<double> args) {
  std::string line = name;
  for (double a : args) {
    char number[32];
    // %g keeps six significant digits, so a float such as 0.1f, widened to double, still reads
    // 0.1.
    std::snprintf(number, sizeof number, " %g", a);
    line += number;
  }
  gPlanner.calls.push_back(line);
}

// A scripted result is used up first, and a negative one leaves the count alone: after two
// segments, a scripted -1 is returned once and the next add returns 2.
int NextSegment() {
  if (gPlanner.segmentResults.empty()) return gPlanner.segments++;
  int result = gPlanner.segmentResults.front();
  gPlanner.segmentResults.pop_front();
  if (result >= 0) ++gPlanner.segments;
  return result;
}

}  // namespace

extern "C" {

int SetPathParams2(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float, float) {
  return 0;
}
int SetPathParams(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float, float) {
  return 0;
}
void SetFeedrate(float feed) { Record("SetFeedrate", {feed}); }
void SetOrigin(float x, float y, float z) { Record("SetOrigin", {x, y, z}); }
void SetTangentTolerance(float maxAngle) { Record("SetTangentTolerance", {maxAngle}); }
void ClearSegList(float x, float y, float z) {
  gPlanner.segments = 0;
  Record("ClearSegList", {x, y, z});
}
int AddLineSeg(float x, float y, float z) {
  Record("AddLineSeg", {x, y, z});
  return NextSegment();
}
int AddArcSeg(float ex, float ey, float ez, float cx, float cy, float cz, float nx, float ny, float nz) {
  Record("AddArcSeg", {ex, ey, ez, cx, cy, cz, nx, ny, nz});
  return NextSegment();
}
float InitPath(void) {
  Record("InitPath", {});
  return 0.0f;
}
// -1 is the result on which the fixtures' streaming loops stop adding points.
int AddPathPoints(void) { return -1; }

}  // extern "C"
