// One simulated servo controller and its axis, stepped once per servo tick.
//
//   command ──> trajectory (trapezoid | velocity | path points) ──> commanded position
//                                                                        │ first-order lag
//   home switch, error limit <──────────── actual position <─────────────┘
//
// Positions are kept raw (counts of the power-on counter, as doubles so slow motion keeps
// its fractions); what the bus sees is raw - homeOffset, rounded and saturated to int32.
#ifndef VEKBUS_SIM_CONTROLLER_H
#define VEKBUS_SIM_CONTROLLER_H

#include <cstdint>

#include "vekbus/port.h"
#include "vekbus/sim.h"

namespace vekbus {

constexpr double kTicksPerSecond = 1953.12;
constexpr int kPathCapacity = 128;

class SimController {
 public:
  void reset(const SimAxisConfig& axis, bool instantMoves);

  // Carries out one addressed command; false when the controller refuses it.
  bool execute(const Request& r);
  bool startPath();  // the share of ServoStartPathMode that falls to this controller
  // The status a reply carries now. reply() keeps it between changes (every exchange sends
  // one); snapshot() builds it afresh.
  const Reply& reply() {
    if (replyStale_) refreshReply();
    return reply_;
  }
  Reply snapshot() const;

  void step();  // one servo tick
  // Up to this many ticks, fewer once at rest; from tick watchdogAt on (counted from 0)
  // the device watchdog acts.
  void run(int64_t ticks, int64_t watchdogAt);
  bool atRest() const { return atRest_; }

  // Device watchdog: a moving axis stops at its loaded acceleration and holds.
  bool moving() const { return servoOn_ && motion_ != Motion::Hold; }
  void watchdogStop();

  // Faults.
  void dropServo();
  void setBlocked(bool blocked);
  void setHomeSwitchPresent(bool present);

  AxisView view() const;
  AxisDetail detail() const;
  void resetExtents();

 private:
  enum class Motion { Hold, Position, Velocity, Path };

  void stopMotor(uint8_t stopCtrl);
  void loadTraj(uint8_t mode, int32_t pos, int32_t vel, int32_t acc, uint8_t pwm);
  void setHoming(uint8_t mode);
  bool addPathPoints(int n, const int32_t* points, int freq);
  void initPath();

  void servoOff();
  void hold();
  void beginSmoothStop();
  void jumpTo(double raw);
  void arrive();
  void stepPosition();
  void stepVelocity();
  void stepPath();
  void followCommand();
  void watchHomeSwitch();
  void watchErrorLimit();
  void settle();
  void track();
  bool switchInput() const;
  double accelPerTick() const;
  bool popPoint();
  int32_t toBus(double raw) const;
  // Every change to what snapshot() reads goes through touch() (or set() for one flag).
  // Ticks always touch; commands touch what they change.
  void touch() { replyStale_ = true; }
  void refreshReply();
  Reply build() const;
  void set(bool& flag, bool value) {
    if (flag != value) touch();
    flag = value;
  }

  // Settings, stored as sent.
  uint8_t stopCtrl_ = 0, ioCtrl_ = 0, statItems_ = 0;
  SimGains gains_{};
  int padv_ = 0, poff_ = 0, maxPwm_ = 0;
  int32_t loadedPos_ = 0, loadedVel_ = 0, loadedAcc_ = 0;
  uint8_t loadedPwm_ = 0;
  bool instant_ = false;

  // Drive.
  bool servoOn_ = false;
  bool holding_ = false;  // a stop bit holds the command until released
  bool tripped_ = false;  // latched error-limit trip
  bool blocked_ = false;
  bool watchdogStopped_ = false;
  Motion motion_ = Motion::Hold;
  bool done_ = true;
  double actual_ = 0, commanded_ = 0, velocity_ = 0;  // raw counts, counts/tick
  double targetPos_ = 0, targetSpeed_ = 0, targetVel_ = 0;
  bool atRest_ = true;

  // Home.
  int32_t switchCounts_ = 0;
  bool switchBelow_ = false;
  bool switchPresent_ = true, frozenSwitch_ = false, lastSwitch_ = false;
  uint8_t homeMode_ = 0;  // armed mode, 0 when not armed
  bool captured_ = false;
  double homeRaw_ = 0, homeOffset_ = 0;

  // Path buffer: a ring of points (bus counts) with their rates.
  int32_t points_[kPathCapacity] = {};
  uint16_t rates_[kPathCapacity] = {};
  int head_ = 0, count_ = 0;
  double segStart_ = 0, segEnd_ = 0, phase_ = 0, phasePerTick_ = 0;
  bool ranDry_ = false;
  int underruns_ = 0, refusedPoints_ = 0;

  double minRaw_ = 0, maxRaw_ = 0;

  Reply reply_{};
  bool replyStale_ = true;
};

}  // namespace vekbus

#endif
