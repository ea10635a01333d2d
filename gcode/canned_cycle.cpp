// Canned drilling cycles as blocks run. G73, G81, G82 and G83 stay in force until G80, a
// G0 to G3, or whatever makes the interpreter forget its motion mode (a load, Reset, the
// program's end, a refused block); meanwhile every block with an X, Y, Z or R word drills.
//
// A drilling block's words become a CycleBlock (cycle_moves.h) whose moves start one at a
// time through the usual point-to-point moves and one-segment paths. After each move the
// block is handed back (-1); when it runs again it goes on with the next move only if the
// machine stands where that move ended. A move cut short (Feed Hold and Abort, a travel
// limit, a servo that dropped out) is made again from where the machine stands on it; a
// tool moved elsewhere meanwhile is refused, never moved from there. The block is done (0)
// once the machine has reached the end of its last move, so a Start never begins the next
// line from inside a hole.
//
// Levels: R and Z are program Z; with G91, R counts from the initial level and Z from R.
// The initial level is the Z where the cycle began; G98 retracts to it, G99 to R.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/counts.h"
#include "gcode/interpreter.h"

namespace {

using CannedCycle = InterpreterState::CannedCycle;

// G73's chip break and G83's clearance above the depth reached, as common controllers
// have them: 0.01 inch, or 0.254 mm on a machine in millimetres.
constexpr double kSmallRetractInch = 0.01;
constexpr double kSmallRetractMm = 0.254;
constexpr int kMaxHoles = 9999;  // L
// Feeds one line may make, holes times pecks: what the check and the preview list of a
// line stays within a few megabytes, whatever its L and Q.
constexpr int kMaxFeeds = 10000;

bool IsCycleCode(int code) { return code == 73 || (code >= 81 && code <= 83); }

int Refuse(InterpreterState& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
int Refuse(InterpreterState& s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(s.refusal, sizeof s.refusal, format, args);
  va_end(args);
  return -6;
}

// R, Z and Q of the block into the cycle's values, in program Z and the machine's unit.
void TakeCycleWords(Session& session) {
  InterpreterState& s = session.interp;
  CannedCycle& c = s.cycle;
  if (s.arcSpec == 1) {  // R, already in the machine's unit
    c.r = static_cast<float>(s.incremental ? double{c.initialZ} + s.arcRadius : s.arcRadius);
    c.given |= CannedCycle::kRGiven;
  }
  if (s.axisGiven & 1 << AxisZ) {
    const double z = ToMachineUnit(session, s.axisWord[AxisZ]);
    c.bottom = static_cast<float>(s.incremental ? c.r + z : z);
    c.given |= CannedCycle::kBottomGiven;
  }
  if (s.peckGiven) {
    c.peck = static_cast<float>(ToMachineUnit(session, s.peckWord));
    c.given |= CannedCycle::kPeckGiven;
  }
}

// What the block may not hold or lack; 0, or -6 with the message.
int CheckCycleBlock(InterpreterState& s) {
  const CannedCycle& c = s.cycle;
  const int g = c.code;
  if (s.nonModalCode == 53) return Refuse(s, "Not supported here: \"G53\" in a canned cycle");
  if (s.dwellCode == 4) return Refuse(s, "Not supported here: \"G4\" in a canned cycle (G82 dwells at the bottom)");
  if (s.arcSpec == 2) return Refuse(s, "Canned cycle G%d: I, J and K have no meaning in it", g);
  if (s.planeNormal[0] != 0 || s.planeNormal[1] != 0) {
    return Refuse(s, "Canned cycle G%d outside the XY plane: it drills along Z only (G17)", g);
  }
  if (!(c.given & CannedCycle::kRGiven)) return Refuse(s, "Canned cycle G%d without R (the level the feed begins at)", g);
  if (!(c.given & CannedCycle::kBottomGiven)) return Refuse(s, "Canned cycle G%d without Z (the bottom of the hole)", g);
  if (PecksInSteps(g) && !(c.given & CannedCycle::kPeckGiven)) {
    return Refuse(s, "Canned cycle G%d without Q (the depth of each peck)", g);
  }
  if (PecksInSteps(g) && !(c.peck > 0)) return Refuse(s, "Canned cycle G%d: Q (the depth of each peck) must be more than 0", g);
  if (s.repeatGiven && !(s.repeatWord >= 1 && s.repeatWord <= kMaxHoles && s.repeatWord == static_cast<int>(s.repeatWord))) {
    return Refuse(s, "Canned cycle G%d: L (how many times) must be a whole number from 1 to %d", g, kMaxHoles);
  }
  if (!(c.r <= c.initialZ)) return Refuse(s, "Canned cycle G%d: R above the initial level (the Z the cycle began at)", g);
  if (!(c.bottom <= c.r)) return Refuse(s, "Canned cycle G%d: Z (the bottom of the hole) above R", g);
  return 0;
}

// The block's holes and levels; the positions have been resolved (X, Y in target).
void DescribeBlock(const Session& session, CycleBlock& b) {
  const InterpreterState& s = session.interp;
  const CannedCycle& c = s.cycle;
  b.code = c.code;
  for (int axis = 0; axis < 3; ++axis) b.start[axis] = s.previous[axis];
  for (int axis = 0; axis < 2; ++axis) {
    b.firstHole[axis] = s.target[axis];
    const bool stepped = s.incremental && (s.axisGiven >> axis & 1);  // L holes in a row
    b.holeStep[axis] = stepped ? static_cast<float>(ToMachineUnit(session, s.axisWord[axis])) : 0.0f;
  }
  b.holes = s.repeatGiven ? static_cast<int>(s.repeatWord) : 1;
  b.r = c.r;
  b.bottom = c.bottom;
  b.retractZ = s.retractToR ? c.r : c.initialZ;
  b.peck = c.peck;
  const double small = session.config.units == kUnitMm ? kSmallRetractMm : kSmallRetractInch;
  b.chipBreak = b.peckClearance = static_cast<float>(small);
  b.dwellSeconds = c.code == 82 && s.pWord > 0 ? s.pWord : 0.0f;
}

// Starts one move: a point-to-point move, a one-segment path, or a dwell.
int StartMove(Session& session, const CycleMove& m) {
  switch (m.kind) {
    case CycleMoveKind::Rapid:
      return MoveRapid(session, m.to[0], m.to[1], m.to[2]);
    case CycleMoveKind::Feed:
      StartSegListAt(session, m.from);  // at the machine when it stands off the move's start
      if (AddLineTo(session, m.to) < 0) return -2;  // a list just cleared takes its first line
      StartPath(session);
      return 0;
    default:
      session.interp.dwellTicks = DwellTicksOf(session, session.interp.cycle.block.dwellSeconds);
      return 0;
  }
}

// The block's next move started and the block handed back, or the block done.
int StartNextMove(Session& session) {
  InterpreterState& s = session.interp;
  CannedCycle& c = s.cycle;
  if (!NextCycleMove(c.block, c.walk, c.last)) {
    c.underWay = 0;
    s.drilled = 1;
    for (int axis = 0; axis < 3; ++axis) s.target[axis] = c.walk.at[axis];
    return 0;
  }
  const int result = StartMove(session, c.last);
  if (result < 0) return result;
  c.underWay = 1;
  for (int axis = 0; axis < 3; ++axis) s.target[axis] = s.previous[axis];
  return -1;
}

enum class Place { AtEnd, OnMove, Away };

// Where the machine is commanded to stand against a move: at its end (within a count, as
// a path's last point may round), on it (each axis between its two ends), or elsewhere.
Place PlaceOf(const Session& session, const CycleMove& m) {
  bool atEnd = true, onMove = true;
  for (int axis = 0; axis < 3; ++axis) {
    AxisConfig a = AxisOf(session.config, axis);
    const double offset = session.origin[axis] + (axis == AxisZ ? session.ActiveToolLength() : 0.0f);
    const int64_t from = PositionToCounts(m.from[axis], offset, a.scale);
    const int64_t to = PositionToCounts(m.to[axis], offset, a.scale);
    const int64_t now = CommandedCounts(session, axis);
    if (std::llabs(now - to) > 1) atEnd = false;
    if (now < std::min(from, to) - 1 || now > std::max(from, to) + 1) onMove = false;
  }
  return atEnd ? Place::AtEnd : onMove ? Place::OnMove : Place::Away;
}

// The block run again after a move: on with the next, the move cut short made again, or
// refused when the tool was moved away.
int GoOn(Session& session) {
  InterpreterState& s = session.interp;
  CannedCycle& c = s.cycle;
  switch (PlaceOf(session, c.last)) {
    case Place::AtEnd:
      return StartNextMove(session);
    case Place::OnMove: {
      const int result = StartMove(session, c.last);
      if (result < 0) return result;
      for (int axis = 0; axis < 3; ++axis) s.target[axis] = s.previous[axis];
      return -1;
    }
    default:
      c.underWay = 0;
      return Refuse(s, "Canned cycle G%d: the tool was moved off the cycle's moves; it does not go on from there",
                    c.block.code);
  }
}

}  // namespace

bool BlockDrills(const InterpreterState& s) {
  if (s.motionGiven || s.cycleWord == 80) return false;
  if (!IsCycleCode(s.cycleWord) && s.cycle.code == 0) return false;
  return s.axisGiven != 0 || s.arcSpec == 1;
}

int ApplyCycleMode(Session& session) {
  InterpreterState& s = session.interp;
  CannedCycle& c = s.cycle;
  const bool begins = IsCycleCode(s.cycleWord);
  if (begins && s.motionGiven) {
    return Refuse(s, "Not supported here: \"G%d\" with G0, G1, G2 or G3 in the same line", s.cycleWord);
  }
  if (begins && s.nonModalCode == 28) return Refuse(s, "Not supported here: \"G28\" with a canned cycle in the same line");
  if (s.motionGiven || s.cycleWord == 80) {
    c.code = 0;
    c.given = 0;
    c.underWay = 0;
  } else if (begins) {
    if (c.code == 0) {
      c.initialZ = s.previous[AxisZ];
      c.given = 0;
    }
    c.code = s.cycleWord;
  }
  return 0;
}

int ExecuteCycleBlock(Session& session, uint32_t wordsKey) {
  InterpreterState& s = session.interp;
  CannedCycle& c = s.cycle;
  s.motionMode = -1;  // the block's motion is the cycle's; the mode in force stays for after G80
  if (c.underWay && c.wordsKey == wordsKey) return GoOn(session);
  c.underWay = 0;
  TakeCycleWords(session);
  const int refused = CheckCycleBlock(s);
  if (refused < 0) return refused;
  if (s.feedPerSecond == 0.0f) return -5;
  DescribeBlock(session, c.block);
  if (int64_t{PecksOf(c.block)} * c.block.holes > kMaxFeeds) {
    return Refuse(s, "Canned cycle G%d: more than %d feeds in one line (Q too small, or L too large)", c.code,
                  kMaxFeeds);
  }
  c.walk = BeginCycleWalk(c.block);
  c.wordsKey = wordsKey;
  return StartNextMove(session);
}

uint32_t WordsKeyOf(const BlockWords& words) {
  uint32_t key = 2166136261u;  // FNV-1a over the words' kinds and numbers
  auto mix = [&key](uint32_t value) {
    for (int byte = 0; byte < 4; ++byte) key = (key ^ (value >> (8 * byte) & 0xFF)) * 16777619u;
  };
  mix(static_cast<uint32_t>(words.count));
  for (int i = 0; i < words.count; ++i) {
    uint32_t number;
    std::memcpy(&number, &words.number[i], sizeof number);
    mix(words.kind[i]);
    mix(number);
  }
  return key;
}
