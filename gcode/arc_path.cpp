// An arc block into the planner's list: one arc segment when the planner's geometry takes
// it (an arc in its plane, above the planner's shortest length), otherwise chords that stay
// within half a count of the true arc and join into the path like any lines: helices,
// arcs of a radius under the planner's shortest length, and slight spirals it refuses.
//
// An arc of more chords than the list has room for is run in several paths: the block is
// handed back (-1) after the chords that fit, and when it runs again it goes on from the
// next chord (InterpreterState::chords) instead of starting over. Run again after a stop,
// with the machine where those chords ended, the block still reads its words from the
// arc's start (G91, axes without a word, G90.1 centres), not from where the machine stands.
#include <algorithm>
#include <cmath>

#include "corvane/corvane.h"
#include "gcode/arc_geometry.h"
#include "gcode/interpreter.h"

namespace {

ArcBlock ArcBlockOf(const InterpreterState& s, const float start[3]) {
  const double sign = s.motionMode == 3 ? 1.0 : -1.0;  // counter-clockwise about the normal
  ArcBlock b{};
  for (int axis = 0; axis < 3; ++axis) {
    b.start[axis] = start[axis];
    b.end[axis] = s.target[axis];
    b.normal[axis] = sign * s.planeNormal[axis];
    b.offset[axis] = s.arcOffset[axis];
  }
  b.radiusForm = s.arcSpec == 1;
  b.radius = s.arcRadius;
  return b;
}

bool Same(const float a[3], const float b[3]) { return std::equal(a, a + 3, b); }

// The block is the arc left halfway, starting where that arc began: run again within a run,
// or after a stop once ResolveFromArcStart has put its start back there.
bool ResumesChords(const InterpreterState& s) {
  const InterpreterState::ChordProgress& c = s.chords;
  return c.done > 0 && c.motionMode == s.motionMode && Same(c.end, s.target) && Same(c.planeNormal, s.planeNormal) &&
         Same(c.start, s.previous);
}

// The machine stands where the last chord run of an arc left halfway ended.
bool StandsWhereChordsStopped(const InterpreterState& s, const ArcLimits& limits) {
  for (int axis = 0; axis < 3; ++axis) {
    if (!(std::fabs(double{s.previous[axis]} - s.chords.resumeAt[axis]) <= limits.countLength[axis])) return false;
  }
  return true;
}

void ToFloat(const double p[3], float out[3]) {
  for (int axis = 0; axis < 3; ++axis) out[axis] = static_cast<float>(p[axis]);
}

// The arc as one planner arc; -3 when the planner refuses it after all.
int AddPlannerArc(Session& session, const ArcShape& shape) {
  InterpreterState& s = session.interp;
  float centre[3], normal[3];
  ToFloat(shape.centre, centre);
  ToFloat(shape.normal, normal);
  const float end[3] = {s.target[AxisX], s.target[AxisY], PlannerZ(session, s.target[AxisZ])};
  int segment = AddArcSeg(end[0], end[1], end[2], centre[0], centre[1], PlannerZ(session, centre[2]), normal[0],
                          normal[1], normal[2]);
  if (segment < 0) return segment;
  std::copy(end, end + 3, s.pathEnd);
  return 0;
}

// Chords from `first` on. A list that fills up, or a chord that does not join, after some
// of this block's chords went in: the progress is kept and the block handed back (-1).
int AddChords(Session& session, const ArcShape& shape, int count, int first) {
  InterpreterState& s = session.interp;
  for (int i = first + 1; i <= count; ++i) {
    float point[3];
    if (i == count) {
      std::copy(s.target, s.target + 3, point);  // the block's end, exactly
    } else {
      double p[3];
      ArcPointAt(shape, static_cast<double>(i) / count, p);
      ToFloat(p, point);
    }
    int segment = AddLineTo(session, point);
    if (segment >= 0) continue;
    if (segment != -1 && segment != -2) return segment;
    if (i > first + 1) {
      InterpreterState::ChordProgress& c = s.chords;
      c.done = i - 1;
      c.motionMode = s.motionMode;
      std::copy(s.previous, s.previous + 3, c.start);
      std::copy(s.target, s.target + 3, c.end);
      std::copy(s.planeNormal, s.planeNormal + 3, c.planeNormal);
      double p[3];
      ArcPointAt(shape, static_cast<double>(c.done) / count, p);
      ToFloat(p, c.resumeAt);
    }
    // Nothing of this block went in: the pending path runs first, then the block again.
    return -1;
  }
  s.chords.done = 0;
  return 0;
}

}  // namespace

int AddArcFromBlock(Session& session) {
  InterpreterState& s = session.interp;
  if (s.arcSpec == 0 || (s.motionMode != 2 && s.motionMode != 3)) return -3;
  const ArcLimits limits = ArcLimitsOf(session.config);
  const int first = ResumesChords(s) ? s.chords.done : 0;
  ArcShape shape;
  if (!ShapeArc(ArcBlockOf(s, s.previous), limits.tolerance, shape)) return -3;
  const int count = ChordCount(shape, limits);
  if (count == 0) return -3;
  for (int axis = 0; axis < 3; ++axis) {
    s.arcOffset[axis] = static_cast<float>(shape.centre[axis] - s.previous[axis]);  // R's centre too
  }
  if (first > 0) {
    float resumeAt[3];
    std::copy(s.chords.resumeAt, s.chords.resumeAt + 3, resumeAt);
    StartSegListAt(session, resumeAt);
    return AddChords(session, shape, count, first);
  }
  // A path that has to begin where the machine stands, away from the block's start, is
  // left to the planner to judge, arc against start, as it always was.
  const bool fromBlockStart = StartSegListAt(session, s.previous);
  if (FitsPlannerArc(shape, limits)) {
    int segment = AddPlannerArc(session, shape);
    if (segment != -3 || !fromBlockStart) return segment;  // else its rounding refused it
  }
  return fromBlockStart ? AddChords(session, shape, count, 0) : -3;
}

bool ResolveFromArcStart(Session& session) {
  InterpreterState& s = session.interp;
  const InterpreterState::ChordProgress& c = s.chords;
  if (c.done == 0 || c.motionMode != s.motionMode || Same(c.start, s.previous) ||
      !StandsWhereChordsStopped(s, ArcLimitsOf(session.config))) {
    return false;
  }
  const float start[3] = {s.previous[0], s.previous[1], s.previous[2]};
  const float arcWords[4] = {s.arcOffset[0], s.arcOffset[1], s.arcOffset[2], s.arcRadius};
  std::copy(c.start, c.start + 3, s.previous);
  ResolveBlockPositions(session);
  if (ResumesChords(s)) return true;
  // Another block that happens to start there: its words as written, from where it stands.
  std::copy(start, start + 3, s.previous);
  std::copy(arcWords, arcWords + 3, s.arcOffset);
  s.arcRadius = arcWords[3];
  return false;
}

bool BlockArcValidFrom(const Session& session, const float start[3]) {
  const InterpreterState& s = session.interp;
  if (s.arcSpec == 0 || (s.motionMode != 2 && s.motionMode != 3)) return false;
  const ArcLimits limits = ArcLimitsOf(session.config);
  ArcShape shape;
  return ShapeArc(ArcBlockOf(s, start), limits.tolerance, shape) && ChordCount(shape, limits) > 0;
}
