// The path planner's whole state: parameters, segment list and generator. The library
// holds exactly one (in exports.cpp); the core functions take it by pointer so tests and
// benches can run their own.
#ifndef CORVANE_PLANNER_H
#define CORVANE_PLANNER_H

#include "corvane/path_generator.h"
#include "corvane/path_params.h"
#include "corvane/seg_list.h"

namespace corvane {

// What streaming knows of the controllers beside the generator.
struct StreamState {
  bool running = false;  // path mode confirmed on every path axis since InitPath, and not
                         // found stopped since
};

struct Planner {
  PathParams params;
  SegList list;
  PathState state;
  StreamState stream;
};

}  // namespace corvane

#endif
