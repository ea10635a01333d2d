// Motion watch: the supervisor's checks that no motion is lost unseen. A controller's
// watchdog stop, a path that stopped before its end and a move that ended away from where
// it was sent each stop the run where the machine stands, with a message naming the axes:
// the next block must never start from a place the last one did not reach.
//
//   any state     status 0x40 on an axis ─────────────────────> "Watchdog stop on X ..."
//   path, state 1 the planner found an axis out of path mode ──> "Path points ran out ..."
//                 (a servo off or a watchdog stop has its own message)
//   move end      2 -> 0, 3 -> 0: commanded position (actual + position error) more than
//                 a count from the target ────────────────────> "Move ended away ..."
//   homing        status 0x40 in a search or the final move ──> "Watchdog stop on X ...",
//                 homing fails
//
// Each stop holds every axis whose servo is on (as a dropped servo does), clears the
// watchdog bits, ends the program, a hold and a pending path, and shows the positions the
// axes stopped at with its message. The program's current line goes back to the block
// whose motion was cut short (the block of a point-to-point move, or the block of the path
// the axes stopped in: gcode/motion_blocks.cpp), and the listing shows it: Start and Step
// run that block again, read from where it began, from where the machine stands to its own
// end, and the program goes on from there. Motion of the manual line moves no listing.
//
// The other stops that cut a program's motion short go back to its block the same way:
// the travel-limit stop and a servo that dropped out (supervisor.cpp) at once, as they stop
// the axes; Abort's second click once the axes stand, since the controllers first finish
// what they hold (a held move's stop, the path points in their buffers). Until then the
// motion-control set and Open stay disabled, so nothing starts from a place the axes are
// still leaving. A motion that reached its target after all (a path whose last point was
// out: no hold slows it) was not cut short, and its line stays.
//
//   Abort, 2nd click   a program's path (1, 2) or a point-to-point move (3, or held: 2)
//        │             abortedMotion_ := it; controls disabled
//        └─ a tick finds every axis done and out of path mode ─┬─ at its target: nothing
//                                                              └─ else: back to its block
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "gcode/interpreter.h"
#include "vekbus/vekbus.h"

namespace {

constexpr uint8_t kStopHoldingServoOn = 5;
constexpr int64_t kTargetSlackCounts = 1;  // rounding of a position read back
constexpr const char* kWatchdogStop = "Watchdog stop on %s (the controller heard no command in time): motion stopped";

bool WatchdogStopped(uint8_t addr) { return (VekGetStat(addr) & VEK_STAT_WATCHDOG) != 0; }

// "X", "X, Z", "X, Y, Z" for the axes whose bit (1 << axis) is set.
void AxisNames(int axes, char out[8]) {
  int n = 0;
  for (int axis = 0; axis < 3; ++axis) {
    if (!(axes >> axis & 1)) continue;
    if (n > 0) {
      out[n++] = ',';
      out[n++] = ' ';
    }
    out[n++] = "XYZ"[axis];
  }
  out[n] = '\0';
}

// what (a format with one %s) with the names of the axes in `axes`.
void NameAxes(const char* what, int axes, char (&text)[128]) {
  char names[8];
  AxisNames(axes, names);
  std::snprintf(text, sizeof text, what, names);
}

}  // namespace

int Console::AxesWhere(bool (*test)(uint8_t addr)) const {
  int axes = 0;
  for (int axis = 0; axis < kAxes; ++axis) {
    if (test(AxisOf(session_.config, axis).addr)) axes |= 1 << axis;
  }
  return axes;
}

void Console::StopLostMotion(const char* what, int axes, int motion) {
  RunState& run = session_.run;
  for (int axis = 0; axis < kAxes; ++axis) {
    uint8_t addr = AxisOf(session_.config, axis).addr;
    if (ServoGetAux(addr) & VEK_AUX_SERVO_ON) ServoStopMotor(addr, kStopHoldingServoOn);
    if (VekGetStat(addr) & VEK_STAT_WATCHDOG) ServoClearBits(addr);  // a servo that is off
  }
  if (run.motionState != kMotionServoOff) run.motionState = kMotionIdle;
  run.programRunning = 0;
  session_.interp.pathPending = 0;
  session_.motionTarget.known = 0;
  EndHold();
  ReturnToBlockStoppedIn(motion);
  float machine[kAxes];  // the box shows where the axes stopped, not the last tick's view
  ReadPositions(machine);
  ShowPositions(machine);
  char text[128];
  NameAxes(what, axes, text);
  Message(text);
}

// The program's current line := the block the motion stopped in, when it came from the
// program (not from the manual line, a jog or homing).
void Console::ReturnToBlockStoppedIn(int motion) {
  if (motion != kMotionPathStreaming && motion != kMotionPathSent && motion != kMotionPointMove) return;
  int64_t stopped[kAxes];
  for (int axis = 0; axis < kAxes; ++axis) stopped[axis] = CommandedCounts(session_, axis);
  ProgramBuffer& program = session_.program;
  const int line = NoteInterruptedBlock(session_, motion == kMotionPointMove, stopped);
  if (line < 0 || line >= program.lineCount) return;
  program.currentLine = line;
  ShowListing(session_, line);
}

// A controller's watchdog stopped its axis (the console was silent too long while it
// moved): every other axis may still be running, and nothing it was sent is reliable.
void Console::WatchWatchdogs() {
  const int axes = AxesWhere(WatchdogStopped);
  if (axes == 0) return;
  StopLostMotion(kWatchdogStop, axes, session_.run.motionState);
}

// Homing waits for a capture or for the final move's end, and a watchdog stop brings
// neither: the search stays armed with the axis at rest, and the stopped move reads as
// done where it stood. Homing fails with the watchdog's message; as after its other
// failures, the axes are left as they are.
bool Console::HomingStoppedByWatchdog() {
  const int axes = AxesWhere(WatchdogStopped);
  if (axes == 0) return false;
  char text[128];
  NameAxes(kWatchdogStop, axes, text);
  Message(text);
  CloseOnFailure();
  return true;
}

// AddPathPoints found a path axis out of path mode before the path's end. A servo that
// is off or a watchdog stop explain it and are reported by their own watch; otherwise the
// buffers ran dry (the console fell behind), counted per axis.
void Console::StopShortPath() {
  const int off = AxesWhere([](uint8_t addr) { return (ServoGetAux(addr) & VEK_AUX_SERVO_ON) == 0; });
  const int watchdog = AxesWhere(WatchdogStopped);
  if (off != 0 || watchdog != 0) return;
  const int dry = AxesWhere([](uint8_t addr) { return (ServoGetAux(addr) & VEK_AUX_PATH_MODE) == 0; });
  if (dry == 0) return;  // running again after all: the planner looks again next tick
  for (int axis = 0; axis < kAxes; ++axis) underruns_ += dry >> axis & 1;
  StopLostMotion("Path points ran out on %s before the end of the path: motion stopped", dry, kMotionPathStreaming);
}

int Console::AxesAwayFromTarget() const {
  const MotionTarget& target = session_.motionTarget;
  int away = 0;
  for (int axis = 0; axis < kAxes; ++axis) {
    if (std::llabs(CommandedCounts(session_, axis) - target.counts[axis]) > kTargetSlackCounts) away |= 1 << axis;
  }
  return away;
}

// A move or path has just ended: every axis must stand where it was sent.
void Console::CheckMotionTarget(int endedMotion) {
  MotionTarget& target = session_.motionTarget;
  if (!target.known) return;
  target.known = 0;
  const int away = AxesAwayFromTarget();
  if (away == 0) return;
  StopLostMotion("Move ended away from its target on %s: motion stopped", away, endedMotion);
}

// Abort's second click, before it sets the motion state to idle: the program motion it
// cuts short, if any (a held move may already stand, its state idle again).
void Console::NoteAbortedMotion() {
  const RunState& run = session_.run;
  const int motion = run.feedHoldState == 2 ? kMotionPointMove : run.motionState;
  if (motion != kMotionPathStreaming && motion != kMotionPathSent && motion != kMotionPointMove) return;
  abortedMotion_ = motion;
  session_.motionTarget.known = 0;  // no end of it is checked: it ends where it stops
  WatchAbortedMotion();             // the axes may stand already
  if (abortedMotion_ == 0) return;
  DisableControls();
  controls_.OpenButton.enabled = false;
}

// A stop that cut the motion short leaves nothing to resume: Start goes on from the block
// it cut short, and Resume would send a held move on towards a target the stop refused.
void Console::EndHold() {
  RunState& run = session_.run;
  if (run.feedHoldState == 0) return;
  run.feedHoldState = 0;
  ApplyOverriddenFeed();
}

void Console::WatchAbortedMotion() {
  if (abortedMotion_ == 0) return;
  const int moving = AxesWhere([](uint8_t addr) {
    return (ServoGetAux(addr) & VEK_AUX_PATH_MODE) != 0 || (VekGetStat(addr) & VEK_STAT_MOVE_DONE) == 0;
  });
  if (moving != 0) return;
  const int motion = abortedMotion_;
  abortedMotion_ = 0;
  if (AxesAwayFromTarget() != 0) ReturnToBlockStoppedIn(motion);
}
