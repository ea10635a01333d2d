// Manual control: the servo check boxes, All ON / All OFF, jogging while a button is held,
// and setting program zero on one or all axes. The supervisor watches the motion these
// start (a jog's stop, a jog past a travel limit).
#include "console/console.h"
#include "config/counts.h"
#include "corvane/corvane.h"
#include "vekbus/vekbus.h"

namespace {

constexpr uint8_t kStopHoldingServoOn = 5;
constexpr uint8_t kStopServoOffPhased = 3;  // for an axis with phase advance
constexpr uint8_t kStopServoOff = 2;
constexpr uint8_t kJogPlusMode = 0xB2;      // velocity mode
constexpr uint8_t kJogMinusMode = 0xF2;     // velocity mode, reversed
constexpr double kServoTicksPerSecond = 1953.12;

}  // namespace

// Runs after the box's checked state changed. Before the network is open there is no
// servo to switch: the box goes back to unchecked and nothing else happens.
void Console::ServoBoxChanged(int axis) {
  CheckBoxState& box = OnCB(axis);
  changed_ = true;
  if (!networkOpen()) {
    box.checked = false;
    return;
  }
  AxisConfig ax = AxisOf(session_.config, axis);
  RunState& run = session_.run;
  if (box.checked) {
    ServoStopMotor(ax.addr, kStopHoldingServoOn);
    ServoClearBits(ax.addr);
    PosEdit(axis).colour = DisplayColour::Window;
    if (controls_.XOnCB.checked && controls_.YOnCB.checked && controls_.ZOnCB.checked) {
      run.motionState = kMotionIdle;
    }
  } else {
    ServoStopMotor(ax.addr, ax.padv != 0 ? kStopServoOffPhased : kStopServoOff);
    PosEdit(axis).colour = DisplayColour::Silver;
    run.motionState = kMotionServoOff;
    run.programRunning = 0;
  }
}

void Console::XOnCBClick() { ServoBoxChanged(AxisX); Publish(); }
void Console::YOnCBClick() { ServoBoxChanged(AxisY); Publish(); }
void Console::ZOnCBClick() { ServoBoxChanged(AxisZ); Publish(); }

void Console::SetServoBoxChecked(int axis, bool checked) {
  if (axis < 0 || axis >= kAxes || OnCB(axis).checked == checked) return;
  OnCB(axis).checked = checked;
  ServoBoxChanged(axis);
  Publish();
}

void Console::AllOnButtonClick() {
  if (!networkOpen()) return;  // no servos to switch yet: motionState stays -1
  for (int axis = 0; axis < kAxes; ++axis) SetServoBoxChecked(axis, true);
  for (int axis = 0; axis < kAxes; ++axis) PosEdit(axis).colour = DisplayColour::Window;
  session_.run.motionState = kMotionIdle;
  changed_ = true;
  Publish();
}

void Console::AllOffButtonClick() {
  for (int axis = 0; axis < kAxes; ++axis) SetServoBoxChecked(axis, false);
  session_.run.motionState = kMotionServoOff;
  session_.run.programRunning = 0;
  session_.interp.pathPending = 0;
  Publish();
}

// Starts a jog at the track bar's speed, (P + 1) / (2 M) of the axis's maximum velocity,
// sent as counts per servo tick x 65536. Once homed, a jog further out past a limit is
// refused (and nothing is sent).
bool Console::JogPress(int axis, int direction) {
  AxisConfig ax = AxisOf(session_.config, axis);
  if (session_.run.homed == 1) {
    float position = static_cast<float>(ServoGetPos(ax.addr) / static_cast<double>(ax.scale));
    if (direction > 0 && position > ax.max) return true;
    if (direction < 0 && position < ax.min) return true;
  }
  const TrackBarState& bar = controls_.JogTrackBar;
  double speed = 32768.0 * ax.scale * ax.maxvel * (bar.position + 1) /
                 (bar.max * kServoTicksPerSecond);
  int32_t velocity = TruncToInt32(speed) * direction;
  uint8_t mode = kJogPlusMode;
  if (velocity < 0) {
    velocity = -velocity;
    mode = kJogMinusMode;
  }
  const bool taken = ServoLoadTraj(ax.addr, mode, 0, velocity, 0, 0) != 0;
  session_.run.motionState = kMotionJogXPlus + 2 * axis + (direction < 0 ? 1 : 0);
  return taken;
}

// Decelerates the axis to rest; the supervisor sees the stop end. A servo already off
// keeps the state -1, so the release cannot re-enable the controls with a servo off.
void Console::JogRelease(int axis) {
  ServoLoadTraj(AxisOf(session_.config, axis).addr, kJogPlusMode, 0, 0, 0, 0);
  if (session_.run.motionState != kMotionServoOff) session_.run.motionState = kMotionJogStopping;
}

namespace {

bool MayJog(const ButtonState& button, bool networkOpen) {
  return button.enabled && networkOpen;
}

}  // namespace

void Console::XPlusButtonMouseDown() {
  if (MayJog(controls_.XPlusButton, networkOpen())) JogPress(AxisX, +1);
  Publish();
}
void Console::XMinusButtonMouseDown() {
  if (MayJog(controls_.XMinusButton, networkOpen())) JogPress(AxisX, -1);
  Publish();
}
void Console::YPlusButtonMouseDown() {
  if (MayJog(controls_.YPlusButton, networkOpen())) JogPress(AxisY, +1);
  Publish();
}
void Console::YMinusButtonMouseDown() {
  if (MayJog(controls_.YMinusButton, networkOpen())) JogPress(AxisY, -1);
  Publish();
}
void Console::ZPlusButtonMouseDown() {
  if (MayJog(controls_.ZPlusButton, networkOpen())) JogPress(AxisZ, +1);
  Publish();
}
void Console::ZMinusButtonMouseDown() {
  if (MayJog(controls_.ZMinusButton, networkOpen())) JogPress(AxisZ, -1);
  Publish();
}

void Console::XPlusButtonMouseUp() {
  if (networkOpen()) JogRelease(AxisX);
  Publish();
}
void Console::YPlusButtonMouseUp() {
  if (networkOpen()) JogRelease(AxisY);
  Publish();
}
void Console::ZPlusButtonMouseUp() {
  if (networkOpen()) JogRelease(AxisZ);
  Publish();
}

void Console::JogCaptureLost() {
  int state = session_.run.motionState;
  if (state < kMotionJogXPlus || state > kMotionJogXPlus + 5 || !networkOpen() || homing_) return;
  JogRelease((state - kMotionJogXPlus) / 2);
  changed_ = true;
  Publish();
}

// Program zero of one axis := the position the axis is commanded to (actual position plus
// error while the servo holds it; the actual position while it is off), in length units,
// stored, and on Z then less the active tool length. The planner gets all three.
void Console::SetAxisOrigin(int axis) {
  AxisConfig ax = AxisOf(session_.config, axis);
  int64_t counts = ServoGetPos(ax.addr);
  if (ServoGetAux(ax.addr) & VEK_AUX_SERVO_ON) counts += ServoGetPError(ax.addr);
  session_.origin[axis] = static_cast<float>(static_cast<double>(counts) / ax.scale);
  if (axis == AxisZ) {
    session_.origin[axis] = static_cast<float>(
        static_cast<double>(session_.origin[axis]) - session_.ActiveToolLength());
  }
  const float* o = session_.origin;
  SetOrigin(o[0], o[1], o[2]);
}

void Console::XOrgButtonClick() { if (networkOpen()) SetAxisOrigin(AxisX); }
void Console::YOrgButtonClick() { if (networkOpen()) SetAxisOrigin(AxisY); }
void Console::ZOrgButtonClick() { if (networkOpen()) SetAxisOrigin(AxisZ); }

void Console::SetOrgButtonClick() {
  if (!networkOpen()) return;
  for (int axis = 0; axis < kAxes; ++axis) SetAxisOrigin(axis);
}
