// A recording stand-in for the path planner's exports, linked into the block execution
// tests in place of the library: every call becomes one line of text, and the results of
// AddLineSeg and AddArcSeg can be scripted.
#ifndef TESTS_GCODE_PLANNER_FAKE_H
#define TESTS_GCODE_PLANNER_FAKE_H

#include <deque>
#include <string>
#include <vector>

struct PlannerFake {
  std::vector<std::string> calls;   // "AddLineSeg 1 2 0.5", "InitPath", ...
  std::deque<int> segmentResults;   // next results of AddLineSeg/AddArcSeg; else the index
  int segments = 0;                 // in the list since the last ClearSegList

  std::vector<std::string> Take();
  void Reset() { *this = PlannerFake{}; }
};

extern PlannerFake gPlanner;

#endif
