// One axis of a controller: its commands, its trajectory, path playback, homing capture,
// stops, the servo loop and the position error limit, stepped once per servo tick.
//
//   command ──> trajectory (trapezoid | velocity | path points) ──> commanded position
//                                                                        │ plant
//   home capture, error limit, status <──────── actual position <────────┘
//
// Positions are kept raw, in Q16 counts of the power-on counter; what the line sees is
// counts from the captured home (raw - homeOffset), rounded and saturated to 32 bits.
#ifndef CONTROLLER_CORE_AXIS_H
#define CONTROLLER_CORE_AXIS_H

#include <stdint.h>

#include "controller/core/fixed.h"
#include "controller/core/path_buffer.h"
#include "controller/core/plant.h"
#include "controller/core/protocol.h"
#include "controller/core/servo_loop.h"

namespace ctl {

class Axis {
 public:
  // Power-on state: servo off at the plant's present position.
  void begin(Plant& plant, int index, bool instantMoves, bool enabled);

  // Carries out one command addressed to this axis (a path start included).
  Outcome execute(const Command& c, Plant& plant, int index);

  // One servo tick. enabled: the enable input; watchdogDue: nothing has been heard for the
  // watchdog time.
  void tick(Plant& plant, int index, bool enabled, bool watchdogDue);

  // The drive reports a fault: the servo is off at once.
  void driveFault();
  // The plant's inputs changed outside a tick (a switch placed): read them without taking
  // the change for an edge.
  void resense(Plant& plant, int index);

  Status status() const;
  // Nothing changes in a tick but the plant's own settling: the servo is off or holding.
  bool resting() const { return !servoOn_ || motion_ == Motion::Hold; }
  bool moving() const { return servoOn_ && motion_ != Motion::Hold; }
  bool servoOn() const { return servoOn_; }

  // What the axis holds, for views and tests.
  int64_t actualRaw() const { return actual_; }       // Q16 counts of the power-on counter
  int64_t commandedRaw() const { return commanded_; }
  // Counts from home, as the line sees them.
  int32_t toCounts(int64_t raw) const { return Saturate32(RoundQ16(raw) - homeOffset_); }
  uint8_t stopCtrl() const { return stopCtrl_; }
  uint8_t ioCtrl() const { return ioCtrl_; }
  uint8_t statItems() const { return statItems_; }
  const Gains& gains() const { return gains_; }
  int32_t phase(int i) const { return phase_[i]; }     // padv, poff, maxpwm
  int32_t loadedPos() const { return loadedPos_; }
  int32_t loadedVel() const { return loadedVel_; }
  int32_t loadedAcc() const { return loadedAcc_; }
  uint8_t loadedPwm() const { return loadedPwm_; }
  bool homeCaptured() const { return captured_; }
  int32_t homeCounts() const { return toCounts(ToRaw(homeRaw_)); }
  int16_t drive() const { return loop_.output(); }
  int pathPoints() const { return path_.count(); }
  uint32_t pathTaken() const { return pathTaken_; }    // points of the current path taken
  uint32_t underruns() const { return underruns_; }
  uint32_t refusedPoints() const { return refusedPoints_; }
  // The farthest a path point lay from the one before it (the first point from where the
  // path began), counts: a path sent from a place the axis was not at shows here.
  uint32_t largestPathStep() const { return largestPathStep_; }

 private:
  enum class Motion : uint8_t { Hold, Position, Velocity, Path };

  static int64_t ToRaw(int64_t counts) { return counts * 65536; }

  void stopMotor(uint8_t stopCtrl);
  Outcome loadTraj(const Command& c, Plant& plant, int index);
  void setHoming(uint8_t mode);
  Outcome addPoints(const Command& c);
  void initPath();
  void startPath(Plant& plant, int index);

  void servoOff();
  void hold();
  void beginSmoothStop();
  void watchdogStop();
  void jump(Plant& plant, int index, int64_t raw);
  void stepPosition();
  void stepVelocity();
  void stepPath();
  bool nextPoint();
  void sense(Plant& plant, int index);
  void watchHomeSwitch();
  void watchErrorLimit();
  void settle();

  // Settings, as last sent.
  uint8_t statItems_ = 0, ioCtrl_ = 0, stopCtrl_ = 0;
  Gains gains_;
  int32_t phase_[3] = {};
  int32_t loadedPos_ = 0, loadedVel_ = 0, loadedAcc_ = 0;
  uint8_t loadedPwm_ = 0;
  int64_t brakeLimit_ = 0;  // distances beyond this need no braking at loadedAcc_ (Q16)
  bool instant_ = false;    // simulation: motion reaches its end the moment it starts
  bool loopRuns_ = true;    // the plant's drive takes the servo loop's output

  // Drive.
  bool servoOn_ = false;
  bool holding_ = false;  // a stop bit holds the command until released
  bool tripped_ = false;  // latched error-limit trip
  bool watchdogStopped_ = false;
  bool disabled_ = false; // the enable input is off
  Motion motion_ = Motion::Hold;
  bool done_ = true;
  int64_t actual_ = 0, commanded_ = 0;  // raw, Q16
  int64_t velocity_ = 0;                // Q16 counts per tick
  int64_t targetPos_ = 0;               // raw, Q16
  int64_t targetSpeed_ = 0, targetVel_ = 0;
  ServoLoop loop_;

  // Home.
  bool switch_ = false, lastSwitch_ = false;
  uint8_t homeMode_ = 0;  // armed mode, 0 when not armed
  bool captured_ = false;
  int32_t homeRaw_ = 0, homeOffset_ = 0;  // counts of the power-on counter

  // Path: the command moves from segStart_ to segEnd_ as phase_ runs to kTickRateX100.
  PathBuffer path_;
  int64_t segStart_ = 0, segEnd_ = 0;
  int32_t pathPhase_ = 0, pathStep_ = 0;
  bool ranDry_ = false;
  uint32_t pathTaken_ = 0, underruns_ = 0, refusedPoints_ = 0, largestPathStep_ = 0;
};

// Every reply carries it: inline, built where it is read.
inline Status Axis::status() const {
  Status s;
  s.stat = static_cast<uint8_t>((done_ ? stat::kMoveDone : 0) | (disabled_ ? stat::kDisabled : 0) |
                                (tripped_ ? stat::kPosErrTrip : 0) | (switch_ ? stat::kHomeSwitch : 0) |
                                (watchdogStopped_ ? stat::kWatchdog : 0) | (homeMode_ ? stat::kHomeArmed : 0));
  s.aux = static_cast<uint8_t>((servoOn_ ? aux::kServoOn : 0) | (captured_ ? aux::kHomeCaptured : 0) |
                               (motion_ == Motion::Path ? aux::kPathMode : 0));
  s.pos = toCounts(actual_);
  s.perror = commanded_ == actual_ ? 0 : Saturate16(RoundQ16(commanded_) - RoundQ16(actual_));
  s.npoints = static_cast<uint8_t>(path_.count());
  return s;
}

}  // namespace ctl

#endif
