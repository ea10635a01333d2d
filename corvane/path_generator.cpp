// Trapezoidal speed profile along a list of lines and arcs.
//
// Each tick first updates the speed, then advances that distance along the path and
// samples the point there:
//
//   speed
//     F |     ___________
//       |    /           \    up to the feed and back by a per tick
//       |   /             \_  never below a while braking, so the end is reached
//       +-------------------> ticks
//
// - Follows the feed F (feedPerTick) up or down by a (accelPerTick) per tick; F = 0 is a
//   feed hold that comes to rest and repeats the same point.
// - Brakes for good once speed^2 > 2 a (remaining distance); from then on the speed falls
//   by a per tick but never below a, and feed changes no longer act.
// - A step that runs past the end of a segment carries the remainder into the next one;
//   several short segments may be crossed in one tick. Running past the last segment
//   (or travelled > totalLength) finishes the path, and the final point is the last
//   segment's end exactly.
//
// All state is float; each expression is computed in double and rounded where stored, so
// points agree count for count with other programs following the same rule.
#include "corvane/path_generator.h"

#include <cmath>
#include <limits>

namespace corvane {

namespace {

void UpdateSpeed(PathState* st, const PathParams& params) {
  const float a = params.accelPerTick;
  const float feed = params.feedPerTick;
  const double speed = st->speed;
  if (st->decelerating || speed * speed > 2.0 * a * (double(st->totalLength) - st->travelled)) {
    st->speed = static_cast<float>(speed - a);
    if (st->speed < a) st->speed = a;
    st->decelerating = 1;
  } else if (st->speed < feed) {
    st->speed = static_cast<float>(speed + a);
    if (st->speed > feed) st->speed = feed;
  } else if (st->speed > feed) {
    st->speed = static_cast<float>(speed - a);
    if (st->speed < feed) st->speed = feed;
  }
}

// Moves segDist/curSeg forward by the tick's speed; sets finished at the end.
void Advance(PathState* st, SegList* list) {
  // curSeg past the list (an empty list, or one cleared under a running path) means there
  // is nothing left to run: finish rather than read beyond the segments in use.
  if (st->curSeg >= list->count) {
    st->finished = 1;
    return;
  }
  while (double(st->segDist) + st->speed > list->seg[st->curSeg].length) {
    st->segDist = static_cast<float>(double(st->segDist) - list->seg[st->curSeg].length);
    st->curSeg += 1;
    if (st->curSeg >= list->count) {
      st->finished = 1;
      return;
    }
    SetupArcFrame(&list->seg[st->curSeg], &st->arcFrame);
  }
  st->segDist = static_cast<float>(double(st->segDist) + st->speed);
  st->travelled = static_cast<float>(double(st->travelled) + st->speed);
  if (st->travelled > st->totalLength) st->finished = 1;
}

Vector3 PointOnPath(const PathState& st, const SegList& list) {
  if (st.finished) {
    // An empty path ends where it starts.
    return list.count > 0 ? list.seg[list.count - 1].end : list.seg[0].start;
  }
  const Segment& seg = list.seg[st.curSeg];
  if (seg.kind != kArc) return GetLinePoint(seg, st.segDist);
  const float phi = static_cast<float>(double(st.segDist) / seg.radius);
  Vector3 p = {static_cast<float>(seg.radius * std::cos(double(phi))),
               static_cast<float>(seg.radius * std::sin(double(phi))), 0.0f};
  FrameToWorld(st.arcFrame, p, &p);
  return p;
}

}  // namespace

float ResetPath(PathState* st, SegList* list) {
  *st = PathState{};
  for (int i = 0; i < list->count; ++i)
    st->totalLength = static_cast<float>(double(st->totalLength) + list->seg[i].length);
  if (list->count > 0) SetupArcFrame(&list->seg[0], &st->arcFrame);
  return st->totalLength;
}

int32_t ToCounts(float coordinate, float origin, float scale) {
  const double v = (double(coordinate) + origin) * scale;
  if (v != v) return 0;
  if (v >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483649.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int GetNextPathPoint(PathState* st, SegList* list, const PathParams& params,
                     PathCounts* out) {
  if (st->finished) return kPointNone;
  UpdateSpeed(st, params);
  Advance(st, list);
  const Vector3 p = PointOnPath(*st, *list);
  out->x = ToCounts(p.x, params.origin.x, params.xScale);
  out->y = ToCounts(p.y, params.origin.y, params.yScale);
  out->z = ToCounts(p.z, params.origin.z, params.zScale);
  return st->finished;
}

}  // namespace corvane
