// Block execution: a parsed block becomes a feed change, a tool length offset, a plane, a
// dwell, and then a point-to-point move of the three axes or a line or arc segment for the
// path planner. With contouring on, segments of consecutive blocks are joined into one
// pending path that starts only when a block must run on its own, changes the feed or
// adds a segment that does not join; the block that forced the start is handed back (-1)
// and runs again afterwards, its segment then beginning the next path.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "config/counts.h"
#include "corvane/corvane.h"
#include "gcode/interpreter.h"
#include "vekbus/vekbus.h"

namespace {

// Servo ticks per second times 100 percent: turns override x counts per second into
// counts per servo tick.
constexpr double kRapidVelocityDivisor = 195312.0;

void ResetBlockWords(InterpreterState& s) {
  s.arcSpec = 0;
  s.arcOffset[0] = s.arcOffset[1] = s.arcOffset[2] = 0.0f;
  s.arcRadius = 0.0f;
  s.zGiven = 0;
  s.feedWord = -1.0f;
  s.mCode = -1;
  s.dwellCode = -1;
  // Coordinates without a motion word take the last programmed motion mode, even across
  // blocks that program none (an M word, a feed, a comment).
  if (s.motionMode != -1) s.modalMotionMode = s.motionMode;
  s.previousMotionMode = s.modalMotionMode;
  s.motionMode = -1;
  s.planeCode = -1;
  s.lengthOffsetCode = -1;
  for (int axis = 0; axis < 3; ++axis) s.previous[axis] = s.target[axis];
}

// Starts the segments in the planner's list as one path.
void StartPath(Session& session) {
  InitPath();
  session.run.motionState = 1;
  session.interp.pathPending = 0;
}

// Starts the pending path and hands the block back: target goes back to the block's start
// point so that the block computes the same start and arc centre when it runs again.
int StartPathAndHandBack(Session& session) {
  StartPath(session);
  InterpreterState& s = session.interp;
  for (int axis = 0; axis < 3; ++axis) s.target[axis] = s.previous[axis];
  return -1;
}

void ApplyFeedWord(Session& session) {
  InterpreterState& s = session.interp;
  if (!(s.feedWord > 0.0f)) return;
  s.feedPerSecond = FeedPerSecondOf(s.feedWord);
  ApplyFeedrate(session, static_cast<float>(s.feedOverride * double{s.feedPerSecond} * 0.01));
}

// G43: the H entry of the tool length table becomes the active tool length. Positions
// stay where they are on the machine, so Z in program coordinates moves by the difference.
int ApplyToolLengthOffset(Session& session) {
  InterpreterState& s = session.interp;
  if (s.offsetWord < 1 || s.offsetWord > 20) return -3;
  const float* lengths = session.tools.length;
  double shift = double{lengths[s.offsetWord - 1]} - lengths[s.toolOffset];
  if (!s.zGiven) s.target[AxisZ] = static_cast<float>(s.target[AxisZ] - shift);
  s.previous[AxisZ] = static_cast<float>(s.previous[AxisZ] - shift);
  s.toolOffset = s.offsetWord - 1;
  s.toolDisplayChanged = 1;
  return 0;
}

void ApplyPlane(InterpreterState& s) {
  static constexpr float kNormals[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  if (s.planeCode < 17 || s.planeCode > 19) return;
  for (int axis = 0; axis < 3; ++axis) s.planeNormal[axis] = kNormals[s.planeCode - 17][axis];
}

// Motion modes 1 to 3: one segment into the planner's list, joined to a pending path
// or starting a new one. needsExecution is the parser's result.
int ExecutePathBlock(Session& session, int needsExecution, int contouring) {
  InterpreterState& s = session.interp;
  if (s.feedPerSecond == 0.0f) return -5;
  int segment;
  if (s.motionMode == 1) {
    StartSegListAt(session, s.previous);
    segment = AddLineTo(session, s.target);
  } else {
    segment = AddArcFromBlock(session);  // one arc, or chords
  }
  // A segment that does not join (-1) starts what is pending and comes back afterwards as
  // the first segment of a new path, with contouring on or off.
  if (segment == -1) return StartPathAndHandBack(session);
  if (segment < 0) return segment;
  if (contouring && !needsExecution) {
    s.pathPending = 1;  // wait for the next segments to join
    return 0;
  }
  StartPath(session);
  return 0;
}

}  // namespace

float PlannerZ(const Session& session, float programZ) {
  return static_cast<float>(programZ + double{session.ActiveToolLength()});
}

// A new path starts where the machine stands: the commanded position (actual position plus
// following error) over scale, less the origin, in planner coordinates. Positions are
// whole counts, so when the block's start point (the program's point) lies within
// one count of it on every axis, the path starts there instead: an arc programmed at a
// depth off the count grid then lies in its plane exactly, as the planner requires.
bool StartSegListAt(Session& session, const float programStart[3]) {
  if (session.interp.pathPending) return true;
  const float start[3] = {programStart[AxisX], programStart[AxisY], PlannerZ(session, programStart[AxisZ])};
  float machineStart[3];
  bool withinACount = true;
  for (int axis = 0; axis < 3; ++axis) {
    AxisConfig a = AxisOf(session.config, axis);
    int64_t counts = int64_t{ServoGetPos(a.addr)} + ServoGetPError(a.addr);
    machineStart[axis] = static_cast<float>(counts / double{a.scale} - session.origin[axis]);
    double programCounts = (double{start[axis]} + session.origin[axis]) * a.scale;
    if (!(std::fabs(programCounts - static_cast<double>(counts)) <= 1.0)) withinACount = false;
  }
  const float* pathStart = withinACount ? start : machineStart;
  ClearSegList(pathStart[0], pathStart[1], pathStart[2]);
  return withinACount;
}

int AddLineTo(Session& session, const float end[3]) {
  InterpreterState& s = session.interp;
  const float planner[3] = {end[AxisX], end[AxisY], PlannerZ(session, end[AxisZ])};
  int segment = AddLineSeg(planner[0], planner[1], planner[2]);
  if (segment >= 0) std::copy(planner, planner + 3, s.pathEnd);
  return segment;
}

void ApplyFeedrate(Session& session, float feedPerSecond) {
  float ceiling = session.config.maxPathFeed;
  SetFeedrate(feedPerSecond > ceiling ? ceiling : feedPerSecond);
}

int MoveRapid(Session& session, float x, float y, float z) {
  InterpreterState& s = session.interp;
  const float point[3] = {x, y, z};
  for (int axis = 0; axis < 3; ++axis) s.lastRapidTarget[axis] = point[axis];
  for (int axis = 0; axis < 3; ++axis) {
    AxisConfig a = AxisOf(session.config, axis);
    // counts per servo tick x 65536; a negative scale still moves at the same speed
    double velocity = s.rapidOverride * 65536.0 * a.scale * a.maxvel / kRapidVelocityDivisor;
    int32_t velocityCommand = TruncToInt32(std::fabs(velocity));
    double offset = session.origin[axis];
    if (axis == AxisZ) offset += session.ActiveToolLength();
    int32_t position = PositionToCounts(point[axis], offset, a.scale);
    ServoLoadTraj(a.addr, 0x93, position, velocityCommand, 0, 0);
  }
  session.run.motionState = 3;
  return 0;
}

int ExecuteBlock(Session& session, const char* text, int contouring) {
  BlockWords words;
  ReadBlockWords(text, words);
  return ExecuteBlockWords(session, words, contouring);
}

int ExecuteBlockWords(Session& session, const BlockWords& words, int contouring) {
  InterpreterState& s = session.interp;
  ResetBlockWords(s);
  int needsExecution = ApplyBlockWords(s, words);
  if (needsExecution == -4) return -4;
  // A block that must run on its own never joins a pending path, and a new feed must not
  // reach segments already waiting: start that path first. An F word that repeats the
  // programmed feed (CAM output writes one on every line) lets the contour go on.
  bool newFeed = s.feedWord > 0.0f && FeedPerSecondOf(s.feedWord) != s.feedPerSecond;
  if ((needsExecution == 1 || newFeed) && s.pathPending) return StartPathAndHandBack(session);
  ApplyFeedWord(session);
  if (s.lengthOffsetCode == 43) {
    int result = ApplyToolLengthOffset(session);
    if (result < 0) return result;
  }
  ApplyPlane(s);
  if (s.dwellCode == 4) {
    if (s.mCode != -1) return -4;  // G04 and an M word in one block
    s.mCode = 95;                  // the caller performs the dwell as M95
  }
  switch (s.motionMode) {
    case 0:
      return MoveRapid(session, s.target[AxisX], s.target[AxisY], s.target[AxisZ]);
    case 1:
    case 2:
    case 3:
      return ExecutePathBlock(session, needsExecution, contouring);
    default:
      return 0;
  }
}
