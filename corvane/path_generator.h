// Trapezoidal speed profile along the segment list: one path point per path tick.
#ifndef CORVANE_PATH_GENERATOR_H
#define CORVANE_PATH_GENERATOR_H

#include <cstdint>

#include "corvane/path_params.h"
#include "corvane/seg_list.h"
#include "corvane/vector_math.h"

namespace corvane {

struct PathState {
  int32_t curSeg = 0;       // segment the generator is in
  ArcFrame arcFrame = {};   // frame of curSeg when it is an arc
  float totalLength = 0;    // sum of the segment lengths, length units
  float travelled = 0;      // path distance covered, length units
  float segDist = 0;        // distance covered within curSeg
  float speed = 0;          // distance advanced on the last tick, length units per tick
  int32_t decelerating = 0; // 1 once the final deceleration has begun (until ResetPath)
  int32_t finished = 0;     // 1 once the final point has been produced
};

struct PathCounts {
  int32_t x, y, z;  // encoder counts
};

// Results of GetNextPathPoint.
constexpr int kPointOrdinary = 0;
constexpr int kPointFinal = 1;
constexpr int kPointNone = -1;  // path already finished; nothing written

// Resets the generator on the current list and returns the total path length.
float ResetPath(PathState* state, SegList* list);

// Advances one tick and writes the next point in counts.
int GetNextPathPoint(PathState* state, SegList* list, const PathParams& params,
                     PathCounts* out);

// (coordinate + origin) x scale, truncated toward zero. Values beyond the int32 range
// saturate and NaN gives 0, so the conversion is defined for every input.
int32_t ToCounts(float coordinate, float origin, float scale);

}  // namespace corvane

#endif
