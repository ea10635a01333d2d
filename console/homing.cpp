// Homing: finds home on Z, then X, then Y with the controllers' home search, makes it each
// axis's zero, moves just inside the upper travel limits and marks the machine homed,
// which switches the travel limits on. Runs inside the start-up tick; its wait loops
// poll the controllers and, through the view, any key or mouse button, which aborts. A
// search command that a controller did not take is a lost line: searching on would wait
// for a capture that was never armed, or count from the wrong place.
#include "console/console.h"
#include "gcode/interpreter.h"
#include "vekbus/vekbus.h"

namespace {

constexpr uint8_t kHomeSearchPlus = 0x11;
constexpr uint8_t kHomeSearchMinus = 0x21;
constexpr double kInsideLimit = 0.1;        // length units below each upper limit

// Set for the life of the procedure.
class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = false; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace

int Console::AbortPressed() {
  return view_ && view_->PollInput() ? 1 : 0;
}

// A no-op exchange so the axis's status is fresh; false after a communication stop.
bool Console::Refresh(int axis) {
  if (VekNoOp(AxisOf(session_.config, axis).addr) != 0) return true;
  CommErrorStop();
  return false;
}

int Console::HomeMachine() {
  const MachineConfig& config = session_.config;
  ScopedFlag homing(homing_);  // a failure's message leaves the search motion as it is
  SetCursor(Cursor::AppStarting);
  controls_.HomeForm.visible = true;
  changed_ = true;
  Publish();
  AbortPressed();  // forget presses made before homing began
  AllOnButtonClick();
  for (int axis = 0; axis < kAxes; ++axis) VekNoOp(AxisOf(config, axis).addr);

  for (int axis : {AxisZ, AxisX, AxisY}) {
    if (HomeAxis(axis) != 0) return -1;
  }

  MoveRapid(session_, static_cast<float>(config.xmax - kInsideLimit),
            static_cast<float>(config.ymax - kInsideLimit),
            static_cast<float>(config.zmax - kInsideLimit));
  for (;;) {
    bool allDone = true;
    for (int axis = 0; axis < kAxes; ++axis) {
      if (!Refresh(axis)) return -1;
      if (!(VekGetStat(AxisOf(config, axis).addr) & VEK_STAT_MOVE_DONE)) allDone = false;
    }
    if (HomingStoppedByWatchdog()) return -1;
    if (AbortPressed()) return -1;
    if (allDone) break;
  }

  // Where homing leaves the machine is where G28 returns.
  for (int axis = 0; axis < kAxes; ++axis) {
    AxisConfig ax = AxisOf(config, axis);
    session_.homePosition[axis] =
        static_cast<float>((static_cast<double>(ServoGetPos(ax.addr)) + ServoGetPError(ax.addr)) / ax.scale);
  }
  session_.run.homed = 1;
  SetCursor(Cursor::Default);
  session_.run.motionState = kMotionIdle;
  controls_.HomeForm.visible = false;
  changed_ = true;
  Publish();
  return 0;
}

// Searches home on one axis: first towards plus while the home input is off, then towards
// minus, then counts from the captured home. A servo found off after either search fails
// the homing: the final move could never complete on that axis.
int Console::HomeAxis(int axis) {
  uint8_t addr = AxisOf(session_.config, axis).addr;
  for (int direction : {+1, -1}) {
    bool homeSide = (VekGetStat(addr) & VEK_STAT_HOME_SWITCH) != 0;
    if (homeSide == (direction < 0)) {
      if (!Taken(ServoSetHoming(addr, direction > 0 ? kHomeSearchPlus : kHomeSearchMinus))) return -1;
      if (!Taken(JogPress(axis, direction))) return -1;
      if (SearchWait(axis) != 0) return -1;
    }
    if (!(ServoGetAux(addr) & VEK_AUX_SERVO_ON)) {
      Message("Homing procedure failed!");
      CloseOnFailure();
      return -1;
    }
  }
  return Taken(ServoResetRelHome(addr)) ? 0 : -1;
}

// Waits until the search has captured home and stopped, or the servo went off; fails on a
// watchdog stop, which ends the search without a capture.
int Console::SearchWait(int axis) {
  uint8_t addr = AxisOf(session_.config, axis).addr;
  for (;;) {
    if (!Refresh(axis)) return -1;
    if (HomingStoppedByWatchdog()) return -1;
    if (AbortPressed()) return -1;
    if (!(VekGetStat(addr) & VEK_STAT_HOME_ARMED) || !(ServoGetAux(addr) & VEK_AUX_SERVO_ON)) return 0;
  }
}
