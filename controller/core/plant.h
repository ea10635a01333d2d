// What the controller core drives and senses: the motor, encoder or step counter, home
// switch and enable input of each axis. The core calls the plant from its servo tick, once
// per axis: output() with what it commands, then input() for what the axis did. A board
// implements it with step/dir or PWM and an encoder; the simulated plant with a model.
#ifndef CONTROLLER_CORE_PLANT_H
#define CONTROLLER_CORE_PLANT_H

#include <stdint.h>

namespace ctl {

struct PlantOutput {
  bool servoOn = false;   // false: the drive is off and the axis is free
  int64_t commanded = 0;  // commanded position, Q16 counts of the power-on counter
  int16_t drive = 0;      // servo loop output for a PWM drive, -255..255; 0 with the servo off
  bool holding = true;    // no trajectory runs: the command stands where it is
};

struct PlantInput {
  int64_t actual = 0;       // actual position, Q16 counts of the power-on counter
  bool homeSwitch = false;  // the home switch input is on
};

class Plant {
 public:
  // One servo tick of axis `axis` (0 .. axes - 1): the new command takes effect.
  virtual void output(int axis, const PlantOutput& out) = 0;
  // Where the axis is now. Reading it has no effect on the axis.
  virtual PlantInput input(int axis) = 0;
  // The enable (e-stop) input, read once per tick: false stops every axis and switches the
  // servos off.
  virtual bool enabled() { return true; }
  // Whether the axis's drive takes the servo loop's output (PWM with an encoder), asked once
  // at begin. For an axis that follows the commanded position itself (step/dir, the
  // simulated lag) the loop does not run and its output stays 0.
  virtual bool takesDrive(int axis) const {
    (void)axis;
    return true;
  }
  // The simulation-only command that places an axis's home switch (flags sw::kBelow,
  // sw::kAbsent; place in counts of the power-on counter). A real machine's switches are
  // where they are: false, and the command is refused.
  virtual bool setHomeSwitch(int axis, uint8_t flags, int32_t place) {
    (void)axis, (void)flags, (void)place;
    return false;
  }

 protected:
  ~Plant() = default;  // never deleted through this interface
};

}  // namespace ctl

#endif
