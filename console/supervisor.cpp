// Motion supervisor: the PathTimer tick, the one periodic activity of the console.
//
// Handlers and block execution only start things (a move, a path, a jog) and set
// motionState; each tick notices where the motion has got to and carries on:
//
//   tick ─┬─ 1 keep the motion-control set enabled (idle) or disabled (a servo off)
//         ├─ 2 stream path points (state 1: the planner's exchanges, a held path's polls
//         │     at rest included, keep every status fresh and the watchdogs fed) or
//         │     refresh every status with a no-op
//         │     ├─ a failed exchange: CommErrorStop, and the tick ends here
//         │     └─ a path axis out of path mode before the end: run stopped, message
//         ├─ a watchdog stop on any axis: run stopped, message (motion_watch.cpp)
//         ├─ 3 path fully sent and no axis in path mode:      2 ──> 0
//         ├─ 4 move or jog stop done on all three axes:    3, 5 ──> 0
//         │     a path or move that ended away from its target: run stopped, message
//         ├─ a motion Abort cut short, once the axes stand: back to its block
//         ├─ 5 a servo found off: its box unchecked, state -1, the program stops;
//         │     if the axes were moving, the others hold at once, back to the block
//         │     cut short, message
//         ├─ 6 positions in length units (count / scale)
//         ├─ 7 travel limits, once homed: a jog running outward ─> 5;
//         │     a move or path outside ─> all axes stopped, program stopped, back to
//         │     the block cut short, message
//         ├─ 8 position displays, machine or program coordinates
//         ├─ 9 tool number and length displays
//         ├─ 10 a dwell counts down
//         └─ 11 program pass, when idle, running, not dwelling and not held:
//               blocks run one after another until one starts motion, carries an
//               M code, fails, is handed back (-1) or the program ends.
//
// Every path that shows a message first stops the program (and the timer, for a
// communication failure), because a modal box lets further ticks through. A stop that
// cuts a program's move or path short puts the current line back on the block it cut
// short (motion_watch.cpp), so Start finishes that block before the next one runs.
#include <cstdio>

#include "console/console.h"
#include "corvane/corvane.h"
#include "gcode/interpreter.h"
#include "vekbus/vekbus.h"

namespace {

constexpr uint8_t kJogStopMode = 0xB2;  // velocity mode; velocity 0 = decelerate to rest
constexpr uint8_t kStopHoldingServoOn = 5;

}  // namespace

void Console::PathTimerTimer() {
  if (!controls_.PathTimer.enabled || commStopped_ || !networkOpen()) return;
  KeepControlSet();
  if (!FeedPathOrRefresh()) return;  // the network is closed: no further controller call
  WatchWatchdogs();
  DetectMotionEnd();
  WatchAbortedMotion();
  WatchServos();
  float machine[kAxes];
  ReadPositions(machine);
  EnforceTravelLimits(machine);
  ShowPositions(machine);
  ShowTool();
  InterpreterState& interp = session_.interp;
  if (interp.dwellTicks > 0) --interp.dwellTicks;
  RunProgramPass();
  Publish();
}

void Console::KeepControlSet() {
  const RunState& run = session_.run;
  // An aborted motion that is still running out keeps them disabled (motion_watch.cpp).
  if (run.controlsEnabled == 0 && run.motionState == kMotionIdle && run.programRunning == 0 &&
      run.feedHoldState == 0 && abortedMotion_ == 0) {
    EnableControls();
  } else if (run.controlsEnabled == 1 && run.motionState == kMotionServoOff) {
    DisableControls();
  }
}

bool Console::FeedPathOrRefresh() {
  RunState& run = session_.run;
  if (run.motionState != kMotionPathStreaming) return RefreshAll();
  int r = AddPathPoints();
  if (r == -2) {
    CommErrorStop();
    return false;
  }
  if (r == -3) {
    StopShortPath();
    return true;
  }
  MotionBlocks& blocks = session_.motionBlocks;  // how far the planner has got
  if (r >= 0) blocks.streamed = r;
  // The path's last point is out. The call that sent it heard every path axis, so their
  // status is this tick's without a further poll (the tick keeps to its share of the line).
  if (r == -1) {
    blocks.streamed = blocks.segmentCount - 1;
    run.motionState = kMotionPathSent;
    return true;
  }
  // Every call, a held path's at rest included, hears every path axis: no poll of our own.
  return true;
}

// A no-op to every axis; a failure stops the console (and the tick).
bool Console::RefreshAll() {
  for (int axis = 0; axis < kAxes; ++axis) {
    if (VekNoOp(AxisOf(session_.config, axis).addr) == 0) {
      CommErrorStop();
      return false;
    }
  }
  return true;
}

void Console::DetectMotionEnd() {
  RunState& run = session_.run;
  const MachineConfig& config = session_.config;
  bool pathRunning = false;
  bool allDone = true;
  for (int axis = 0; axis < kAxes; ++axis) {
    uint8_t addr = AxisOf(config, axis).addr;
    if (ServoGetAux(addr) & VEK_AUX_PATH_MODE) pathRunning = true;
    if (!(VekGetStat(addr) & VEK_STAT_MOVE_DONE)) allDone = false;
  }
  if (run.motionState == kMotionPathSent && !pathRunning) {
    run.motionState = kMotionIdle;
    CheckMotionTarget(kMotionPathSent);
  } else if ((run.motionState == kMotionPointMove || run.motionState == kMotionJogStopping) && allDone) {
    // A held move stopped on purpose; Resume sends it to its target again.
    const bool toTarget = run.motionState == kMotionPointMove && run.feedHoldState != 2;
    run.motionState = kMotionIdle;
    if (toTarget) CheckMotionTarget(kMotionPointMove);
    else session_.motionTarget.known = 0;
  }
}

// A servo that drops out while the axes move would leave the others running their path,
// move or jog alone (the box's handler sets motionState to -1, so the motion is judged by
// the state before it): those still on stop at once and hold, the run stops, the current
// line goes back to the block whose motion it cut short, and the operator learns which
// axis dropped.
void Console::WatchServos() {
  const MachineConfig& config = session_.config;
  const int motion = abortedMotion_ != 0 ? abortedMotion_ : session_.run.motionState;
  const int moving = motion != kMotionIdle && motion != kMotionServoOff;
  int dropped = -1;  // the first axis found off whose box was still checked
  for (int axis = 0; axis < kAxes; ++axis) {
    if (ServoGetAux(AxisOf(config, axis).addr) & VEK_AUX_SERVO_ON) continue;
    if (dropped < 0 && OnCB(axis).checked) dropped = axis;
    SetServoBoxChecked(axis, false);  // runs the box's handler: servo off, program stopped
  }
  if (dropped < 0 || !moving) return;
  for (int axis = 0; axis < kAxes; ++axis) {
    uint8_t addr = AxisOf(config, axis).addr;
    if (ServoGetAux(addr) & VEK_AUX_SERVO_ON) ServoStopMotor(addr, kStopHoldingServoOn);
  }
  abortedMotion_ = 0;
  session_.run.programRunning = 0;
  session_.interp.pathPending = 0;
  EndHold();
  ReturnToBlockStoppedIn(motion);
  char text[48];
  std::snprintf(text, sizeof text, "%c servo switched off: motion stopped", "XYZ"[dropped]);
  Message(text);
}

void Console::ReadPositions(float machine[kAxes]) const {
  for (int axis = 0; axis < kAxes; ++axis) {
    AxisConfig ax = AxisOf(session_.config, axis);
    machine[axis] = static_cast<float>(ServoGetPos(ax.addr) / static_cast<double>(ax.scale));
  }
}

void Console::EnforceTravelLimits(const float machine[kAxes]) {
  RunState& run = session_.run;
  if (run.homed != 1) return;
  bool outside = false;
  for (int axis = 0; axis < kAxes; ++axis) {
    AxisConfig ax = AxisOf(session_.config, axis);
    bool above = machine[axis] > ax.max;
    bool below = machine[axis] < ax.min;
    int plusJog = kMotionJogXPlus + 2 * axis;
    if ((above && run.motionState == plusJog) || (below && run.motionState == plusJog + 1)) {
      ServoLoadTraj(ax.addr, kJogStopMode, 0, 0, 0, 0);
      run.motionState = kMotionJogStopping;
      return;
    }
    outside = outside || above || below;
  }
  // An aborted motion still plays out what the controllers hold: watched as any other.
  const int motion = abortedMotion_ != 0 ? abortedMotion_ : run.motionState;
  bool moving = motion == kMotionPathStreaming || motion == kMotionPathSent || motion == kMotionPointMove;
  if (!moving || !outside) return;
  for (int axis = 0; axis < kAxes; ++axis) {
    ServoStopMotor(AxisOf(session_.config, axis).addr, kStopHoldingServoOn);
  }
  abortedMotion_ = 0;
  run.motionState = kMotionIdle;
  run.programRunning = 0;
  session_.interp.pathPending = 0;
  EndHold();
  ReturnToBlockStoppedIn(motion);  // Start runs it again, from wherever the axes are then
  Message("Programmed move exceeds the range of motion");
}

void Console::ShowPositions(const float machine[kAxes]) {
  for (int axis = 0; axis < kAxes; ++axis) {
    float shown = machine[axis];
    if (controls_.ProgramRB.checked) {
      double offset = session_.origin[axis];
      if (axis == AxisZ) offset += session_.ActiveToolLength();
      shown = static_cast<float>(shown - offset);
    }
    char text[sizeof(DisplayState::text)];
    std::snprintf(text, sizeof text, positionFormat_, shown);
    SetDisplayText(PosEdit(axis), text);
  }
}

void Console::ShowTool() {
  InterpreterState& interp = session_.interp;
  if (interp.toolDisplayChanged == 0) return;
  char text[sizeof(DisplayState::text)];
  std::snprintf(text, sizeof text, "%d", interp.toolNumber + 1);
  SetDisplayText(controls_.ToolNumEdit, text);
  std::snprintf(text, sizeof text, "%.4f", session_.ActiveToolLength());
  SetDisplayText(controls_.ToolLenEdit, text);
  interp.toolDisplayChanged = 0;
}

// Stops the run at its end. Segments still pending (the last blocks were contoured lines
// or arcs that nothing forced out) are started as a path first, so the program's last cut
// is made; the tick goes on streaming it with the program stopped.
void Console::StopProgram() {
  InterpreterState& interp = session_.interp;
  session_.run.programRunning = 0;
  if (interp.pathPending) StartPath(session_);
}

void Console::RunProgramPass() {
  RunState& run = session_.run;
  InterpreterState& interp = session_.interp;
  ProgramBuffer& program = session_.program;
  // A hold keeps the program from starting its next block until Resume Motion.
  if (run.motionState != kMotionIdle || run.programRunning != 1 || interp.dwellTicks > 0 ||
      run.feedHoldState != 0) {
    return;
  }
  int contouring = session_.contouringChecked ? 1 : 0;
  for (;;) {
    if (program.currentLine >= program.lineCount) {
      run.programRunning = 0;
      interp.pathPending = 0;
      Message("At end of G-Code program.");
      return;
    }
    int r = ExecuteProgramLine(session_, program.currentLine, contouring);
    if (r == -1) return;  // a pending path started; this line runs again after it
    if (r != 0) {
      run.programRunning = 0;
      interp.pathPending = 0;
      interp.ForgetMotionMode();
      Publish();
      ReportInterpreterError(session_, r);
      return;
    }
    ++program.currentLine;
    int mCode = interp.mCode;
    if (mCode >= 0) PerformMCodes(session_);
    if (program.currentLine == program.lineCount) {
      StopProgram();
      return;
    }
    ShowListing(session_, program.currentLine);
    if (run.motionState != kMotionIdle || mCode >= 0) return;
  }
}
