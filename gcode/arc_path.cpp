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
//
// The arc of a block that a lost-motion stop cut short goes on from where the machine
// stands, about the programmed centre, when that point lies on the arc within the
// planner's tolerance; off it, the block is refused (-3): no motion rather than a wrong
// one. Exactly on the circle it is the planner's arc; a little off it (after a watchdog
// stop each axis coasts to rest on its own), chords that come back onto the arc by its
// end, as a line from there would come back onto its line.
#include <algorithm>
#include <cmath>

#include "corvane/corvane.h"
#include "gcode/arc_geometry.h"
#include "gcode/interpreter.h"

namespace {

constexpr double kFullTurn = 6.283185307179586;  // a full circle's sweep is this or a little more
constexpr double kPlannerMinSweep = 0.001;       // radians: the planner's arcs agree within this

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
  centre[AxisZ] = PlannerZ(session, centre[AxisZ]);
  const float end[3] = {s.target[AxisX], s.target[AxisY], PlannerZ(session, s.target[AxisZ])};
  int segment = AddArcSeg(end[0], end[1], end[2], centre[0], centre[1], centre[2], normal[0], normal[1], normal[2]);
  if (segment < 0) return segment;
  std::copy(end, end + 3, s.pathEnd);
  NoteSegment(session, segment, end, centre, normal);
  return 0;
}

// Chords of the arc counted from `from` (its start, or where a stop left it), from chord
// `first` on. A list that fills up, or a chord that does not join, after some of this
// block's chords went in: the progress is kept and the block handed back (-1).
int AddChords(Session& session, const ArcShape& shape, int count, int first, const float from[3]) {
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
      std::copy(from, from + 3, c.from);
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

// The rest of the arc from `from`, a point within the planner's tolerance of it; false for
// a point off the arc. A point at the start of a full circle runs the whole circle again
// (it may as well have just begun as be about to end).
bool RestFrom(const ArcShape& shape, const float from[3], const float end[3], const ArcLimits& limits,
              ArcShape& rest) {
  const double p[3] = {from[0], from[1], from[2]};
  const double e[3] = {end[0], end[1], end[2]};
  double t, start[3];
  const double offArc = NearestOnArc(shape, p, t);
  ArcPointAt(shape, 0.0, start);
  const double fromStart = std::hypot(p[0] - start[0], p[1] - start[1], p[2] - start[2]);
  if (shape.sweep >= kFullTurn && fromStart <= limits.tolerance) {
    t = 0.0;
  } else if (!(offArc <= limits.tolerance)) {
    return false;
  }
  rest = RestOfArc(shape, p, t, e);
  return true;
}

// Whether the planner, given the rest's start, centre and end, would run the same arc: on
// the circle within a count, and over the same sweep (the planner finds its own).
bool PlannerRunsRest(const ArcShape& rest, const float from[3], const float end[3], const ArcLimits& limits) {
  ArcBlock b{};
  for (int axis = 0; axis < 3; ++axis) {
    b.start[axis] = from[axis];
    b.end[axis] = end[axis];
    b.normal[axis] = rest.normal[axis];
    b.offset[axis] = rest.centre[axis] - from[axis];
  }
  ArcShape planner;
  const double count = *std::max_element(limits.countLength, limits.countLength + 3);
  return FitsPlannerArc(rest, limits) && std::fabs(rest.startRadius - rest.endRadius) <= count &&
         ShapeArc(b, limits.tolerance, planner) && std::fabs(planner.sweep - rest.sweep) <= kPlannerMinSweep;
}

// A block cut short by a lost-motion stop: the rest of its arc from where the machine stands.
int AddRestOfArc(Session& session, const ArcShape& shape, const ArcLimits& limits) {
  InterpreterState& s = session.interp;
  float from[3];
  CommandedProgramPoint(session, from);
  ArcShape rest;
  if (!RestFrom(shape, from, s.target, limits, rest)) return -3;
  const int count = ChordCount(rest, limits);
  if (count == 0) return -3;
  StartSegListAt(session, from);
  if (PlannerRunsRest(rest, from, s.target, limits) && AddPlannerArc(session, rest) == 0) return 0;
  return AddChords(session, rest, count, 0, from);
}

}  // namespace

int AddArcFromBlock(Session& session) {
  InterpreterState& s = session.interp;
  if (s.arcSpec == 0 || (s.motionMode != 2 && s.motionMode != 3)) return -3;
  const ArcLimits limits = ArcLimitsOf(session.config);
  const InterpreterState::ChordProgress& c = s.chords;
  const int first = ResumesChords(s) ? c.done : 0;
  ArcShape shape;
  if (!ShapeArc(ArcBlockOf(s, s.previous), limits.tolerance, shape)) return -3;
  int count = ChordCount(shape, limits);
  if (count == 0) return -3;
  for (int axis = 0; axis < 3; ++axis) {
    s.arcOffset[axis] = static_cast<float>(shape.centre[axis] - s.previous[axis]);  // R's centre too
  }
  if (s.resuming) return AddRestOfArc(session, shape, limits);
  if (first > 0) {
    if (!Same(c.from, s.previous)) {  // the rest of an arc a stop cut short, as counted then
      ArcShape rest;
      if (!RestFrom(shape, c.from, s.target, limits, rest)) return -3;
      shape = rest;
      count = ChordCount(shape, limits);
    }
    float resumeAt[3], from[3];
    std::copy(c.resumeAt, c.resumeAt + 3, resumeAt);
    std::copy(c.from, c.from + 3, from);
    StartSegListAt(session, resumeAt);
    return AddChords(session, shape, count, first, from);
  }
  // A path that has to begin where the machine stands, away from the block's start, is
  // left to the planner to judge, arc against start, as it always was.
  const bool fromBlockStart = StartSegListAt(session, s.previous);
  if (FitsPlannerArc(shape, limits)) {
    int segment = AddPlannerArc(session, shape);
    if (segment != -3 || !fromBlockStart) return segment;  // else its rounding refused it
  }
  return fromBlockStart ? AddChords(session, shape, count, 0, s.previous) : -3;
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
