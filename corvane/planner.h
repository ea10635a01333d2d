// The path planner's whole state: parameters, segment list and generator. The library
// holds exactly one (in exports.cpp); the core functions take it by pointer so tests and
// benches can run their own.
#ifndef CORVANE_PLANNER_H
#define CORVANE_PLANNER_H

#include "corvane/path_generator.h"
#include "corvane/path_params.h"
#include "corvane/seg_list.h"

namespace corvane {

constexpr int kMaxBatchPoints = 7;  // points per ServoAddPathpoints call

// Points generated together and sent to each path axis in one call; X, Y, Z counts in step.
struct PathBatch {
  int count = 0;
  int32_t axis[3][kMaxBatchPoints];
};

// What streaming knows of the controllers beside the generator.
struct StreamState {
  bool running = false;  // path mode confirmed on every path axis since InitPath, and not
                         // found stopped since
  bool emptied = false;  // the path buffers were emptied (ServoInitPath) since InitPath
  PathBatch batch;       // the last batch generated
  int nextAxis = 0;      // the path axis (0 X, 1 Y, 2 Z) that gets `batch` next; 0: every
                         // path axis has it, and X gets the next batch generated
  bool restedInHold = false;  // a feed hold brought the path to rest: on Resume nothing is
                              // sent until every path axis has run dry
};

struct Planner {
  PathParams params;
  SegList list;
  PathState state;
  StreamState stream;
};

}  // namespace corvane

#endif
