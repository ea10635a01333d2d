// Block execution: a parsed block becomes a feed change, a tool length offset, a plane, a
// dwell, its positions (units, G90/G91, G53), and then a point-to-point move of the three
// axes, a return home (G28), the moves of a canned cycle (canned_cycle.cpp), or a line or
// arc segment for the path planner. With contouring on, segments of consecutive blocks
// are joined into one pending path that starts only when a block must run on its own,
// changes the feed or adds a segment that does not join; the block that forced the start
// is handed back (-1) and runs again afterwards, its segment then beginning the next path.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <cstdio>
#include <cstring>

#include "config/counts.h"
#include "corvane/corvane.h"
#include "gcode/interpreter.h"
#include "vekbus/vekbus.h"

namespace {

// Servo ticks per second times 100 percent: turns override x counts per second into
// counts per servo tick.
constexpr double kRapidVelocityDivisor = 195312.0;

constexpr double kMmPerInch = 25.4;

// The block is refused with this message (result -6).
int Refuse(InterpreterState& s, const char* message) {
  std::snprintf(s.refusal, sizeof s.refusal, "%s", message);
  return -6;
}

// Starts the pending path and hands the block back: target goes back to the block's start
// point so that the block computes the same start and arc centre when it runs again.
int StartPathAndHandBack(Session& session) {
  StartPath(session);
  InterpreterState& s = session.interp;
  for (int axis = 0; axis < 3; ++axis) s.target[axis] = s.previous[axis];
  return -1;
}

// feedPerSecond: the block's F word in machine units per second.
void ApplyFeedWord(Session& session, float feedPerSecond) {
  InterpreterState& s = session.interp;
  if (!(s.feedWord > 0.0f)) return;
  s.feedPerSecond = feedPerSecond;
  ApplyFeedrate(session, static_cast<float>(s.feedOverride * double{s.feedPerSecond} * 0.01));
}

// G43: the tool length entry of the block's H word, or without one of the last T word,
// becomes the active tool length. Positions stay where they are on the machine, so the
// start point's Z in program coordinates moves by the difference (and with it an end
// point without a Z word).
int ApplyToolLengthOffset(Session& session) {
  InterpreterState& s = session.interp;
  const int entry = s.offsetGiven ? s.offsetWord : s.toolWord;
  if (entry < 1 || entry > 20) return Refuse(s, "Invalid tool length offset");
  const float* lengths = session.tools.length;
  double shift = double{lengths[entry - 1]} - lengths[s.toolOffset];
  s.previous[AxisZ] = static_cast<float>(s.previous[AxisZ] - shift);
  s.toolOffset = entry - 1;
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

// A machine coordinate (the displays' reading with origin 0 and no tool length) in
// program coordinates.
float MachineToProgram(const Session& session, int axis, double machine) {
  double value = machine - session.origin[axis];
  if (axis == AxisZ) value -= session.ActiveToolLength();
  return static_cast<float>(value);
}

// G28: a rapid through the point the block's words name (when it names one that is not
// where the block starts) to the position homing left the named axes at, all three when
// the block names none. The first leg hands the block back; its second run, with the
// machine standing at that point, goes on home.
int ReturnHome(Session& session) {
  InterpreterState& s = session.interp;
  if (s.motionGiven && s.motionMode != 0) {
    return Refuse(s, "Not supported here: \"G28\" with G1, G2 or G3 in the same line");
  }
  if (!s.motionGiven) s.motionMode = -1;  // the motion mode in force stays for the next blocks
  if (!session.run.homed) {
    return Refuse(s, "Machine not homed: \"G28\" has no home position to go to");
  }
  float via[3];
  bool viaMoves = false;
  for (int axis = 0; axis < 3; ++axis) {
    via[axis] = s.target[axis];  // the named point; axes without a word where they are
    if (via[axis] != s.previous[axis]) viaMoves = true;
  }
  // Cut short on its way home, the block goes on home from where the machine stands.
  const bool pastVia = s.resuming && s.interrupted.homeLeg;
  if (viaMoves && !pastVia) {
    int32_t viaCounts[3];
    bool atVia = s.homeViaSet != 0;
    for (int axis = 0; axis < 3; ++axis) {
      AxisConfig a = AxisOf(session.config, axis);
      double offset = session.origin[axis] + (axis == AxisZ ? session.ActiveToolLength() : 0.0f);
      viaCounts[axis] = PositionToCounts(via[axis], offset, a.scale);
      if (atVia && CommandedCounts(session, axis) != s.homeViaCounts[axis]) atVia = false;
    }
    if (!atVia) {
      s.homeViaSet = 1;  // before the move: its record tells the first leg from the second
      std::memcpy(s.homeViaCounts, viaCounts, sizeof viaCounts);
      MoveRapid(session, via[0], via[1], via[2]);
      for (int axis = 0; axis < 3; ++axis) s.target[axis] = s.previous[axis];
      return -1;
    }
  }
  s.homeViaSet = 0;
  s.homeViaUsed = viaMoves ? 1 : 0;
  const int axes = s.axisGiven ? s.axisGiven : 7;
  for (int axis = 0; axis < 3; ++axis) {
    s.homeVia[axis] = via[axis];
    s.target[axis] = (axes >> axis & 1) ? MachineToProgram(session, axis, session.homePosition[axis])
                                        : s.previous[axis];
  }
  return MoveRapid(session, s.target[AxisX], s.target[AxisY], s.target[AxisZ]);
}

}  // namespace

int64_t CommandedCounts(const Session& session, int axis) {
  AxisConfig a = AxisOf(session.config, axis);
  return int64_t{ServoGetPos(a.addr)} + ServoGetPError(a.addr);
}

void CommandedProgramPoint(const Session& session, float point[3]) {
  for (int axis = 0; axis < 3; ++axis) {
    const double machine = static_cast<double>(CommandedCounts(session, axis)) / AxisOf(session.config, axis).scale;
    point[axis] = MachineToProgram(session, axis, machine);
  }
}

void BeginBlock(InterpreterState& s) {
  s.arcSpec = 0;
  s.arcOffset[0] = s.arcOffset[1] = s.arcOffset[2] = 0.0f;
  s.arcRadius = 0.0f;
  s.zGiven = 0;
  s.axisGiven = s.arcGiven = s.offsetGiven = s.motionGiven = 0;
  s.nonModalCode = -1;
  s.homeViaUsed = 0;
  s.feedWord = -1.0f;
  s.mCode = -1;
  s.mWordCount = 0;
  s.dwellCode = -1;
  s.cycleWord = 0;
  s.peckGiven = s.repeatGiven = 0;
  s.drilled = 0;
  // Coordinates without a motion word take the last programmed motion mode, even across
  // blocks that program none (an M word, a feed, a comment).
  if (s.motionMode != -1) s.modalMotionMode = s.motionMode;
  s.previousMotionMode = s.modalMotionMode;
  s.motionMode = -1;
  s.planeCode = -1;
  s.lengthOffsetCode = -1;
  for (int axis = 0; axis < 3; ++axis) s.previous[axis] = s.target[axis];
}

double ToMachineUnit(const Session& session, double value) {
  const LengthUnit machine = session.config.units;
  const LengthUnit program = session.interp.programUnit;
  if (machine == kUnitUnnamed || program == kUnitUnnamed || program == machine) return value;
  return machine == kUnitInch ? value / kMmPerInch : value * kMmPerInch;
}

float ProgramCoordinate(const Session& session, int axis, float word) {
  double value = ToMachineUnit(session, word);
  if (session.interp.incremental) value += session.interp.previous[axis];
  return static_cast<float>(value);
}

void ResolveBlockPositions(Session& session) {
  InterpreterState& s = session.interp;
  for (int axis = 0; axis < 3; ++axis) {
    if (!(s.axisGiven >> axis & 1)) {
      s.target[axis] = s.previous[axis];
    } else if (s.nonModalCode == 53) {  // machine coordinates, whatever the distance mode
      s.target[axis] = MachineToProgram(session, axis, ToMachineUnit(session, s.axisWord[axis]));
    } else {
      s.target[axis] = ProgramCoordinate(session, axis, s.axisWord[axis]);
    }
  }
  if (s.arcSpec == 2) {
    for (int axis = 0; axis < 3; ++axis) {
      if (!(s.arcGiven >> axis & 1)) continue;  // an offset not given is zero
      double offset = ToMachineUnit(session, s.arcOffset[axis]);
      if (s.absoluteArcCentres) offset -= s.previous[axis];
      s.arcOffset[axis] = static_cast<float>(offset);
    }
  } else if (s.arcSpec == 1) {
    s.arcRadius = static_cast<float>(ToMachineUnit(session, s.arcRadius));
  }
}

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
  NotePathStart(session, pathStart);
  return withinACount;
}

int AddLineTo(Session& session, const float end[3]) {
  InterpreterState& s = session.interp;
  const float planner[3] = {end[AxisX], end[AxisY], PlannerZ(session, end[AxisZ])};
  int segment = AddLineSeg(planner[0], planner[1], planner[2]);
  if (segment >= 0) {
    std::copy(planner, planner + 3, s.pathEnd);
    NoteSegment(session, segment, planner, nullptr, nullptr);
  }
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
    session.motionTarget.counts[axis] = position;
    ServoLoadTraj(a.addr, 0x93, position, velocityCommand, 0, 0);
  }
  session.motionTarget.known = 1;
  session.run.motionState = kMotionPointMove;
  NotePointMove(session);
  return 0;
}

bool RefusedBlockEnd(Session& session, const BlockWords& words, float end[3]) {
  if (!words.refused) return false;
  InterpreterState& s = session.interp;
  const InterpreterState kept = s;
  BlockWords rest = words;
  rest.refused = false;
  BeginBlock(s);
  const bool moves = ApplyBlockWords(s, rest) >= 0 && s.motionMode >= 0 && s.axisGiven != 0;
  if (moves) {
    ResolveBlockPositions(session);
    std::copy(s.target, s.target + 3, end);
  }
  s = kept;
  return moves;
}

void StartPath(Session& session) {
  InitPath();
  session.run.motionState = kMotionPathStreaming;
  session.interp.pathPending = 0;
  for (int axis = 0; axis < 3; ++axis) {
    session.motionTarget.counts[axis] = PlannerCounts(session, axis, session.interp.pathEnd[axis]);
  }
  session.motionTarget.known = 1;
}

int32_t PlannerCounts(const Session& session, int axis, float plannerCoordinate) {
  const double counts = (double{plannerCoordinate} + session.origin[axis]) * AxisOf(session.config, axis).scale;
  return TruncToInt32(counts);
}

namespace {

// The block's words take effect, then its motion starts (ExecuteBlockWords's result).
int RunBlock(Session& session, const BlockWords& words, int contouring) {
  InterpreterState& s = session.interp;
  int needsExecution = ApplyBlockWords(s, words);
  if (needsExecution < 0) return needsExecution;
  if (s.nonModalCode != 28) s.homeViaSet = 0;  // a G28's first leg is followed by its second
  // A block that must run on its own (a drilling block too) never joins a pending path, and
  // a new feed must not reach segments already waiting: start that path first. An F word
  // that repeats the programmed feed (CAM output writes one on every line) lets the contour
  // go on.
  const bool drills = BlockDrills(s);
  const float feed = s.feedWord > 0.0f ? FeedPerSecondOf(ToMachineUnit(session, s.feedWord)) : 0.0f;
  bool newFeed = s.feedWord > 0.0f && feed != s.feedPerSecond;
  if ((needsExecution == 1 || newFeed || drills) && s.pathPending) return StartPathAndHandBack(session);
  ApplyFeedWord(session, feed);
  if (s.lengthOffsetCode == 43) {
    int result = ApplyToolLengthOffset(session);
    if (result < 0) return result;
    s.begun.at[AxisZ] = s.previous[AxisZ];  // the block began here under its tool length
  }
  ApplyPlane(s);
  if (s.dwellCode == 4) {
    if (s.axisGiven) {
      return Refuse(s, "Not supported here: \"G4\" with X, Y or Z (the dwell time is P, in seconds)");
    }
    // The caller performs the dwell as M95, after the block's spindle and coolant requests
    // and before a stop, as controllers order them.
    if (s.mCode == -1) s.mCode = 95;
    s.mWords[s.mWordCount++] = 95;
  }
  const int cycle = ApplyCycleMode(session);
  if (cycle < 0) return cycle;
  if (!ResolveFromArcStart(session)) ResolveBlockPositions(session);
  if (drills) return ExecuteCycleBlock(session, WordsKeyOf(words));
  if (s.nonModalCode == 28) return ReturnHome(session);
  if (s.nonModalCode == 53 && s.axisGiven && s.motionMode != 0 && s.motionMode != 1) {
    return Refuse(s, "Not supported here: \"G53\" without G0 or G1 (only straight moves go to machine coordinates)");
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

}  // namespace

int ExecuteBlock(Session& session, const char* text, int contouring) {
  BlockWords words;
  ReadBlockWords(text, words);
  return ExecuteBlockWords(session, words, contouring);
}

int ExecuteProgramLine(Session& session, int line, int contouring) {
  BlockWords words;
  ReadBlockWords(session.program.Line(line), words);
  return ExecuteBlockWords(session, words, contouring, line);
}

int ExecuteBlockWords(Session& session, const BlockWords& words, int contouring, int line) {
  InterpreterState& s = session.interp;
  BeginBlock(s);
  NoteBlockStart(session, line);
  s.resuming = ReadFromInterruptedStart(s) ? 1 : 0;
  const int result = RunBlock(session, words, contouring);
  // Once it runs (or has begun to), the block cut short is an ordinary block again; refused,
  // it is read from where it began at the next Start as well.
  if (s.resuming && (result == 0 || result == -1)) s.interrupted.block.line = -1;
  s.resuming = 0;
  return result;
}
