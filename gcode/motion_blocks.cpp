// The blocks of the motion under way (motion_blocks.h), the block a lost-motion stop cut
// short, and reading that block again as it was read the first time.
//
// Which block a path stopped in. The planner streams ahead of the controllers by up to a
// buffer of points, so the segment it generated last is not the one playing. The axes stop
// on the path or close to it (on the last point played when the buffers ran dry; after a
// watchdog stop each axis coasts to rest on its own), in the segment generated last before
// the stop or an earlier one. So the block is that of the segment nearest the stop point
// among those up to `streamed`; of segments about as near (a path that comes back to the
// same place), the earliest: the path then runs again from the earlier block, over what
// was cut, rather than skip what was not.
#include <algorithm>
#include <cmath>
#include <limits>

#include "gcode/arc_geometry.h"
#include "gcode/interpreter.h"

namespace {

constexpr double kAsNearCounts = 2.0;  // of the coarsest axis: a point rounded to counts

struct Point {
  double v[3];
};

Point Of(const float p[3]) { return {{p[0], p[1], p[2]}}; }

double Distance(const Point& a, const Point& b) {
  return std::sqrt((a.v[0] - b.v[0]) * (a.v[0] - b.v[0]) + (a.v[1] - b.v[1]) * (a.v[1] - b.v[1]) +
                   (a.v[2] - b.v[2]) * (a.v[2] - b.v[2]));
}

double DistanceToLine(const Point& p, const Point& a, const Point& b) {
  double along = 0, length2 = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const double d = b.v[axis] - a.v[axis];
    along += (p.v[axis] - a.v[axis]) * d;
    length2 += d * d;
  }
  const double t = length2 > 0 ? std::clamp(along / length2, 0.0, 1.0) : 0.0;
  Point foot;
  for (int axis = 0; axis < 3; ++axis) foot.v[axis] = a.v[axis] + t * (b.v[axis] - a.v[axis]);
  return Distance(p, foot);
}

double DistanceToArc(const Point& p, const Point& start, const MotionBlocks::Segment& s) {
  ArcBlock block{};
  for (int axis = 0; axis < 3; ++axis) {
    block.start[axis] = start.v[axis];
    block.end[axis] = s.end[axis];
    block.normal[axis] = s.normal[axis];
    block.offset[axis] = s.centre[axis] - start.v[axis];
  }
  ArcShape shape;
  if (!ShapeArc(block, std::numeric_limits<double>::max(), shape)) return Distance(p, Of(s.end));
  double t;
  return NearestOnArc(shape, p.v, t);
}

double DistanceToSegment(const MotionBlocks& m, int index, const Point& p) {
  const Point start = Of(index == 0 ? m.pathStart : m.segments[index - 1].end);
  const MotionBlocks::Segment& s = m.segments[index];
  return s.arc ? DistanceToArc(p, start, s) : DistanceToLine(p, start, Of(s.end));
}

}  // namespace

int SegmentStoppedIn(const MotionBlocks& m, const double stopped[3], double asNear) {
  const int last = std::clamp(m.streamed, 0, m.segmentCount - 1);
  const Point p{{stopped[0], stopped[1], stopped[2]}};
  double nearest = std::numeric_limits<double>::max();
  for (int i = 0; i <= last; ++i) nearest = std::min(nearest, DistanceToSegment(m, i, p));
  for (int i = 0; i < last; ++i) {
    if (DistanceToSegment(m, i, p) <= nearest + asNear) return i;
  }
  return last;
}

void NoteBlockStart(Session& session, int line) {
  const InterpreterState& s = session.interp;
  BlockStart& b = session.interp.begun;
  b.line = line;
  std::copy(s.previous, s.previous + 3, b.at);
  b.motionMode = s.previousMotionMode;
  b.programUnit = s.programUnit;
  b.incremental = s.incremental;
  b.absoluteArcCentres = s.absoluteArcCentres;
  b.retractToR = s.retractToR;
  std::copy(s.planeNormal, s.planeNormal + 3, b.planeNormal);
  session.motionBlocks.blockNoted = 0;
}

bool ReadFromInterruptedStart(InterpreterState& s) {
  const BlockStart& b = s.interrupted.block;
  if (b.line < 0 || b.line != s.begun.line) return false;
  std::copy(b.at, b.at + 3, s.previous);
  s.modalMotionMode = s.previousMotionMode = b.motionMode;
  s.programUnit = b.programUnit;
  s.incremental = b.incremental;
  s.absoluteArcCentres = b.absoluteArcCentres;
  s.retractToR = b.retractToR;
  std::copy(b.planeNormal, b.planeNormal + 3, s.planeNormal);
  s.chords.done = 0;  // the rest of an arc is worked out afresh from where the machine stands
  s.begun = b;        // cut short once more, it still began there
  return true;
}

void NotePointMove(Session& session) {
  MotionBlocks& m = session.motionBlocks;
  m.kind = MotionBlocks::kMove;
  m.homeLeg = session.interp.nonModalCode == 28 && !session.interp.homeViaSet;  // also as Resume repeats it
  m.segmentCount = 0;
  m.blocks[0] = session.interp.begun;
  m.blockCount = 1;
}

void NotePathStart(Session& session, const float start[3]) {
  MotionBlocks& m = session.motionBlocks;
  m.kind = MotionBlocks::kPath;
  std::copy(start, start + 3, m.pathStart);
  m.segmentCount = m.blockCount = m.streamed = 0;
  m.blockNoted = 0;
}

void NoteSegment(Session& session, int index, const float end[3], const float* centre, const float* normal) {
  MotionBlocks& m = session.motionBlocks;
  if (m.kind != MotionBlocks::kPath || index != m.segmentCount || index >= MotionBlocks::kMaxSegments) return;
  if (!m.blockNoted) {
    m.blocks[m.blockCount++] = session.interp.begun;
    m.blockNoted = 1;
  }
  MotionBlocks::Segment& s = m.segments[m.segmentCount++];
  s.block = m.blockCount - 1;
  s.arc = centre != nullptr;
  std::copy(end, end + 3, s.end);
  for (int axis = 0; axis < 3; ++axis) {
    s.centre[axis] = centre ? centre[axis] : 0.0f;
    s.normal[axis] = normal ? normal[axis] : 0.0f;
  }
}

int NoteInterruptedBlock(Session& session, int pointMove, const int64_t stopped[3]) {
  const MotionBlocks& m = session.motionBlocks;
  const BlockStart* block = nullptr;
  if (pointMove && m.kind == MotionBlocks::kMove) {
    block = &m.blocks[0];
  } else if (!pointMove && m.kind == MotionBlocks::kPath && m.segmentCount > 0) {
    double p[3], countLength = 0;
    for (int axis = 0; axis < 3; ++axis) {
      AxisConfig a = AxisOf(session.config, axis);
      p[axis] = stopped[axis] / double{a.scale} - session.origin[axis];  // planner coordinates
      countLength = std::max(countLength, 1.0 / std::fabs(double{a.scale}));
    }
    block = &m.blocks[m.segments[SegmentStoppedIn(m, p, kAsNearCounts * countLength)].block];
  }
  if (block == nullptr || block->line < 0) return -1;
  session.interp.interrupted.block = *block;
  session.interp.interrupted.homeLeg = pointMove ? m.homeLeg : 0;
  return block->line;
}
