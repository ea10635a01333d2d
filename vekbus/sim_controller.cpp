// One simulated servo controller: commands change its settings and trajectory; step()
// advances the axis by one servo tick.
#include "vekbus/sim_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vekbus/vekbus.h"

namespace vekbus {

namespace {

// First-order lag of the actual position behind the command, time constant 4 ticks
// (about 2 ms): 1 - exp(-1/4). At v counts/tick the following error is about 3.5 v.
constexpr double kFollow = 0.22119921692859512;
// The commanded position stays within the int32 counter.
constexpr double kRawMax = 2147483647.0;
constexpr double kRawMin = -2147483648.0;

// Stops at the target instead of passing it: from 9.5 toward 10 by 1 gives 10.
double Approach(double v, double target, double step) {
  return v < target ? std::min(v + step, target) : std::max(v - step, target);
}

// Half away from zero, as llround, without the library call (it sits on every reply).
int64_t Round(double x) {
  // The cast truncates toward zero, so negatives are mirrored: -2.5 gives 0.5 + 2.5 = 3, then -3.
  return x >= 0 ? static_cast<int64_t>(x + 0.5) : -static_cast<int64_t>(0.5 - x);
}

int32_t SaturateInt32(int64_t x) {
  return static_cast<int32_t>(std::clamp<int64_t>(x, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int16_t SaturateInt16(int64_t x) {
  return static_cast<int16_t>(std::clamp<int64_t>(x, -32768, 32767));
}

}  // namespace

void SimController::reset(const SimAxisConfig& axis, bool instantMoves) {
  *this = SimController{};
  instant_ = instantMoves;
  actual_ = commanded_ = axis.startCounts;
  minRaw_ = maxRaw_ = actual_;
  switchCounts_ = axis.homeSwitchCounts;
  switchBelow_ = axis.homeSwitchBelow;
  // Present for a moment, so that switchInput() works out the state from the start position. An
  // absent switch then stays frozen at that state, and lastSwitch_ starts equal to the input, so
  // no edge is seen at power-on.
  switchPresent_ = true;
  frozenSwitch_ = switchInput();
  switchPresent_ = axis.homeSwitchPresent;
  lastSwitch_ = switchInput();
}

// False comes only from a batch of path points that does not fit. A path start that startPath()
// turns down still counts as accepted.
bool SimController::execute(const Request& r) {
  const int32_t* a = r.args;
  bool ok = true;
  switch (r.op) {
    case Op::NoOp:
      break;
    case Op::DefineStatus:
      statItems_ = static_cast<uint8_t>(a[0]);
      break;
    case Op::SetIoCtrl:
      ioCtrl_ = static_cast<uint8_t>(a[0]);
      break;
    case Op::StopMotor:
      stopMotor(static_cast<uint8_t>(a[0]));
      break;
    case Op::ClearBits:
      set(tripped_, false);
      set(watchdogStopped_, false);
      break;
    case Op::SetGain:
      gains_ = SimGains{static_cast<int16_t>(a[0]), static_cast<int16_t>(a[1]),
                        static_cast<int16_t>(a[2]), static_cast<int16_t>(a[3]),
                        static_cast<uint8_t>(a[4]), static_cast<uint8_t>(a[5]),
                        static_cast<int16_t>(a[6]), static_cast<uint8_t>(a[7]),
                        static_cast<uint8_t>(a[8])};
      break;
    case Op::SetPhase:
      padv_ = a[0], poff_ = a[1], maxPwm_ = a[2];
      break;
    case Op::LoadTraj:
      loadTraj(static_cast<uint8_t>(a[0]), a[1], a[2], a[3], static_cast<uint8_t>(a[4]));
      break;
    case Op::SetHoming:
      setHoming(static_cast<uint8_t>(a[0]));
      break;
    case Op::ResetRelHome:
      // Moves the zero of the bus counts, not the axis: with home captured at raw 1200, an axis at
      // raw 1500 reports 300 from now on.
      homeOffset_ = homeRaw_;
      touch();
      break;
    case Op::InitPath:
      initPath();
      break;
    case Op::AddPathpoints:
      ok = addPathPoints(r.npoints, r.points, a[1]);
      break;
    case Op::StartPathMode:
      startPath();
      break;
  }
  // Commands can start or end motion, so atRest_ is worked out again before run() relies on it.
  settle();
  return ok;
}

// Defined here for the two callers below, which take it inline.
inline Reply SimController::build() const {
  Reply r;
  r.stat = static_cast<uint8_t>((done_ ? VEK_STAT_MOVE_DONE : 0) |
                                (tripped_ ? VEK_STAT_POS_ERR_TRIP : 0) |
                                (watchdogStopped_ ? VEK_STAT_WATCHDOG : 0) |
                                (switchInput() ? VEK_STAT_HOME_SWITCH : 0) |
                                (homeMode_ ? VEK_STAT_HOME_ARMED : 0));
  r.aux = static_cast<uint8_t>((servoOn_ ? VEK_AUX_SERVO_ON : 0) |
                               (captured_ ? VEK_AUX_HOME_CAPTURED : 0) |
                               (motion_ == Motion::Path ? VEK_AUX_PATH_MODE : 0));
  r.pos = toBus(actual_);
  // The difference of the rounded positions, not the rounded difference: 10.6 against 10.4 gives
  // 11 - 10 = 1.
  r.perror = commanded_ == actual_ ? 0 : SaturateInt16(Round(commanded_) - Round(actual_));
  r.npoints = static_cast<uint8_t>(count_);
  return r;
}

Reply SimController::snapshot() const { return build(); }

void SimController::refreshReply() {
  reply_ = build();
  replyStale_ = false;
}


// ---- Commands ------------------------------------------------------------------------

void SimController::stopMotor(uint8_t b) {
  stopCtrl_ = b;
  set(watchdogStopped_, false);
  if (b & VEK_STOP_RESET_FAULT) set(tripped_, false);
  // The order sets the priority when several bits are given: switching off wins over an abrupt
  // stop, and that over a smooth one.
  if (!(b & VEK_STOP_AMP_ENABLE) || (b & VEK_STOP_MOTOR_OFF)) {
    servoOff();
  } else if (b & VEK_STOP_ABRUPT) {
    set(servoOn_, true);
    holding_ = true;
    hold();
  } else if (b & VEK_STOP_SMOOTH) {
    set(servoOn_, true);
    // While holding_ is set startPath() does nothing; a trajectory start or a stop command without
    // stop bits releases it.
    holding_ = true;
    beginSmoothStop();
  } else {
    holding_ = false;  // released: the servo stays as it was
  }
}

void SimController::loadTraj(uint8_t mode, int32_t pos, int32_t vel, int32_t acc, uint8_t pwm) {
  // Values without their load bit keep what an earlier command left, so a move can be loaded in
  // parts and started later.
  if (mode & VEK_TRAJ_LOAD_POS) loadedPos_ = pos;
  if (mode & VEK_TRAJ_LOAD_VEL) loadedVel_ = vel;
  if (mode & VEK_TRAJ_LOAD_ACC) loadedAcc_ = acc;
  if (mode & VEK_TRAJ_LOAD_PWM) loadedPwm_ = pwm;
  if (!(mode & VEK_TRAJ_START)) return;
  holding_ = false;
  set(watchdogStopped_, false);
  // A start with the servo off still releases the hold above, but nothing moves.
  if (!(mode & VEK_TRAJ_SERVO) || !servoOn_) return;

  touch();
  if (mode & VEK_TRAJ_VELOCITY) {
    // The loaded value is in 1/65536 count per tick: 98304 is 1.5 counts per tick. Its sign is
    // dropped; the direction comes from the reverse bit.
    const double speed = std::fabs(static_cast<double>(loadedVel_)) / 65536.0;
    targetVel_ = (mode & VEK_TRAJ_REVERSE) ? -speed : speed;
    motion_ = Motion::Velocity;
    if (instant_) velocity_ = targetVel_;
    done_ = velocity_ == targetVel_;
    if (done_ && targetVel_ == 0) hold();
  } else {
    // Turned into raw counts once, at the start: 500 with home at raw 1200 is raw 1700. Resetting
    // home during the move does not shift this target.
    targetPos_ = loadedPos_ + homeOffset_;
    targetSpeed_ = std::fabs(static_cast<double>(loadedVel_)) / 65536.0;
    motion_ = Motion::Position;
    done_ = false;
    if (instant_) jumpTo(targetPos_);
  }
}

void SimController::setHoming(uint8_t mode) {
  // Without one of the two edge bits the command disarms the search, even if the stop bit is set.
  const bool armsCapture = mode & (VEK_HOME_ON_SWITCH_ON | VEK_HOME_ON_SWITCH_OFF);
  homeMode_ = armsCapture ? mode : 0;
  captured_ = false;
  touch();
  // The state at arming is the baseline: a switch that is already on must go off and on again to
  // count as an "on" edge.
  lastSwitch_ = switchInput();
}

bool SimController::addPathPoints(int n, const int32_t* points, int freq) {
  // A batch is taken whole or not at all, so a refused one leaves no partial path behind.
  if (count_ + n > kPathCapacity) {
    refusedPoints_ += n;
    return false;
  }
  // Running dry is also how a path normally ends, so it counts as an underrun only when more
  // points follow without an initPath() between.
  if (ranDry_) {
    ++underruns_;  // the buffer ran dry before this path's last point
    ranDry_ = false;
  }
  touch();
  for (int i = 0; i < n; ++i) {
    const int slot = (head_ + count_) % kPathCapacity;
    points_[slot] = points[i];
    // The rate is stored with each point, so batches sent at different rates keep their own
    // timing.
    rates_[slot] = static_cast<uint16_t>(freq);
    ++count_;
  }
  return true;
}

void SimController::initPath() {
  if (count_ != 0) touch();
  head_ = count_ = 0;
  ranDry_ = false;
  // A running path stops at its present commanded position, without a ramp.
  if (motion_ == Motion::Path) hold();
}

bool SimController::startPath() {
  if (!servoOn_ || holding_ || motion_ == Motion::Path || count_ == 0) return false;
  touch();
  if (instant_) {
    // The newest point, found before the indices are cleared: an instant path skips everything
    // between.
    const int last = (head_ + count_ - 1) % kPathCapacity;
    head_ = count_ = 0;
    jumpTo(points_[last] + homeOffset_);
    settle();
    return true;
  }
  motion_ = Motion::Path;
  done_ = false;
  watchdogStopped_ = false;
  // The first segment runs from the present command to the first point, so the path begins without
  // a jump. The check above guarantees that popPoint() finds one.
  segStart_ = commanded_;
  phase_ = 0;
  popPoint();
  settle();
  return true;
}

// ---- Drive states --------------------------------------------------------------------

void SimController::servoOff() {
  touch();
  servoOn_ = false;
  holding_ = false;
  // The command drops onto the actual position, so no following error is left and the axis does
  // not leap when the servo comes back on.
  commanded_ = actual_;
  hold();
}

// Ends the commanded motion where it stands; the actual position may still lag and goes on closing
// the gap in later ticks.
void SimController::hold() {
  touch();
  motion_ = Motion::Hold;
  velocity_ = 0;
  done_ = true;
}

void SimController::beginSmoothStop() {
  if (motion_ == Motion::Hold) return;
  touch();
  motion_ = Motion::Velocity;
  // stepVelocity() ramps down from velocity_, which position moves and paths keep current too, so
  // one ramp serves every kind of motion.
  targetVel_ = 0;
  if (instant_ || velocity_ == 0) hold();
  else done_ = false;
}

// Instant moves: the axis is at the target at once, with no following error.
void SimController::jumpTo(double raw) {
  touch();
  commanded_ = actual_ = raw;
  track();
  hold();
  // The switch is compared only before and after the jump, so home is captured at the target: a
  // jump from 0 to 5000 past a switch at 1000 records 5000.
  watchHomeSwitch();
}

// ---- One servo tick ------------------------------------------------------------------

void SimController::run(int64_t ticks, int64_t watchdogAt) {
  // watchdogAt counts ticks from this call: at 4, ticks 0 to 3 run as usual and the stop comes
  // before tick 4. The loop ends early at rest, where further ticks would change nothing.
  for (int64_t k = 0; k < ticks && !atRest_; ++k) {
    if (k >= watchdogAt) watchdogStop();
    step();
  }
}

void SimController::step() {
  if (!servoOn_) {
    atRest_ = true;
    return;
  }
  touch();
  switch (motion_) {
    case Motion::Position: stepPosition(); break;
    case Motion::Velocity: stepVelocity(); break;
    case Motion::Path: stepPath(); break;
    case Motion::Hold: break;
  }
  // The order matters: the axis follows the new command, the switch and the error limit judge the
  // position it reached, and settle() comes last because the other two may have ended the motion.
  followCommand();
  watchHomeSwitch();
  watchErrorLimit();
  settle();
}

// Trapezoid: accelerate toward the speed, and brake once the distance left is what a
// deceleration from the present speed covers in whole ticks (v + (v-a) + ... + a).
void SimController::stepPosition() {
  const double a = accelPerTick();
  const double d = targetPos_ - commanded_;
  if (d == 0) return arrive();
  const double dir = d > 0 ? 1.0 : -1.0;
  if (a <= 0) {
    // Without acceleration the full speed applies at once, and the last step is cut to the
    // distance left.
    velocity_ = std::clamp(d, -targetSpeed_, targetSpeed_);
  } else {
    // Solves v(v + a) / 2a = |d| for v. With a = 1 and d = 10 it gives -0.5 + 4.5 = 4, and 4 + 3 +
    // 2 + 1 covers the 10.
    const double brakeSpeed = -a / 2 + std::sqrt(a * a / 4 + 2 * a * std::fabs(d));
    velocity_ = Approach(velocity_, dir * std::min(targetSpeed_, brakeSpeed), a);
  }
  commanded_ += velocity_;
  // True on reaching or passing the target in either direction; arrive() then sets it exactly,
  // dropping any excess.
  if ((targetPos_ - commanded_) * dir <= 0) arrive();
}

void SimController::arrive() {
  commanded_ = targetPos_;
  hold();
}

void SimController::stepVelocity() {
  if (velocity_ != targetVel_) {  // at the velocity no ramp changes it
    const double a = accelPerTick();
    velocity_ = a > 0 ? Approach(velocity_, targetVel_, a) : targetVel_;
  }
  commanded_ += velocity_;
  if (commanded_ > kRawMax || commanded_ < kRawMin) {  // end of the counter: stop there
    commanded_ = std::clamp(commanded_, kRawMin, kRawMax);
    return hold();
  }
  // For a velocity move "done" means the speed is reached; the axis may keep running.
  done_ = velocity_ == targetVel_;
  if (done_ && targetVel_ == 0) hold();
}

// Linear interpolation from the previous point to the next, one point per 1/rate s.
void SimController::stepPath() {
  phase_ += phasePerTick_;
  // A loop, because a rate above the tick rate passes several points in one tick. The remainder
  // carries over: at 0.4 per tick the phase goes 0.4, 0.8, then 0.2 into the next segment.
  while (phase_ >= 1.0) {
    phase_ -= 1.0;
    // Must come before popPoint(), which overwrites segEnd_.
    segStart_ = segEnd_;
    if (!popPoint()) {
      commanded_ = segEnd_;
      ranDry_ = true;
      return hold();
    }
  }
  const double next = segStart_ + (segEnd_ - segStart_) * phase_;
  // Kept so that a smooth stop in the middle of a path ramps down from the path's own speed.
  velocity_ = next - commanded_;
  commanded_ = next;
}

bool SimController::popPoint() {
  if (count_ == 0) return false;
  // The home offset is added when the point is taken, so resetting home shifts the points still
  // waiting but not the segment under way.
  segEnd_ = points_[head_] + homeOffset_;
  phasePerTick_ = rates_[head_] / kTicksPerSecond;
  head_ = (head_ + 1) % kPathCapacity;
  --count_;
  return true;
}

void SimController::followCommand() {
  // The command moves on while the axis stands, which is what makes the following error grow up to
  // the limit.
  if (blocked_) return;
  actual_ += (commanded_ - actual_) * (instant_ ? 1.0 : kFollow);
  track();
}

void SimController::watchHomeSwitch() {
  const bool in = switchInput();
  if (homeMode_ && !captured_) {
    const bool edge = ((homeMode_ & VEK_HOME_ON_SWITCH_ON) && in && !lastSwitch_) ||
                      ((homeMode_ & VEK_HOME_ON_SWITCH_OFF) && !in && lastSwitch_);
    if (edge) {
      captured_ = true;
      // Whole counts, so that the offset later taken from it does not change how positions round.
      homeRaw_ = std::round(actual_);
      // With the stop bit the search stays armed in the status until settle() finds the axis
      // holding; otherwise it ends here.
      if (homeMode_ & VEK_HOME_STOP) beginSmoothStop();
      else homeMode_ = 0;
    }
  }
  lastSwitch_ = in;
}

void SimController::watchErrorLimit() {
  if (gains_.el <= 0) return;
  // An error equal to the limit is allowed: with el = 100, 100 passes and 101 trips. servoOff()
  // then clears the error itself, leaving tripped_ as the sign of what happened.
  if (std::llabs(Round(commanded_) - Round(actual_)) > gains_.el) {
    tripped_ = true;
    servoOff();
  }
}

// Lets a held axis settle onto its command, ends a search whose home is captured once the
// axis is at rest, and notes whether ticks can be skipped.
inline void SimController::settle() {
  if (motion_ != Motion::Hold) {
    atRest_ = !servoOn_;
    return;
  }
  // The lag only closes a fraction of the gap per tick, so the last half count is snapped shut;
  // otherwise the axis would be stepped long after it had visibly arrived.
  if (!blocked_ && actual_ != commanded_ && std::fabs(commanded_ - actual_) < 0.5) {
    actual_ = commanded_;
    track();
    touch();
  }
  if (homeMode_ && captured_) {
    homeMode_ = 0;
    touch();
  }
  atRest_ = !servoOn_ || blocked_ || actual_ == commanded_;
}

void SimController::track() {
  minRaw_ = std::min(minRaw_, actual_);
  maxRaw_ = std::max(maxRaw_, actual_);
}

bool SimController::switchInput() const {
  if (!switchPresent_) return frozenSwitch_;
  // Exactly at the switch position the input is off, whichever side is the active one.
  return switchBelow_ ? actual_ < switchCounts_ : actual_ > switchCounts_;
}

double SimController::accelPerTick() const {
  return std::fabs(static_cast<double>(loadedAcc_)) / 65536.0;
}

int32_t SimController::toBus(double raw) const { return SaturateInt32(Round(raw - homeOffset_)); }

void SimController::watchdogStop() {
  if (!moving()) return;
  touch();
  watchdogStopped_ = true;
  // Blocks a new path until the hold is released, just as a stop command does.
  holding_ = true;
  beginSmoothStop();
  settle();
}

// ---- Faults and views ----------------------------------------------------------------

void SimController::dropServo() {
  servoOff();
  settle();
}

void SimController::setBlocked(bool blocked) {
  blocked_ = blocked;
  // Works out atRest_ again, so that an axis freed with an error left is stepped once more and
  // catches up.
  settle();
}

void SimController::setHomeSwitchPresent(bool present) {
  // Frozen only on the change from present to absent; repeating the call keeps the first frozen
  // state.
  if (!present && switchPresent_) frozenSwitch_ = switchInput();
  switchPresent_ = present;
  // A state that differs after the change is taken as the new baseline, not as an edge that
  // captures home.
  lastSwitch_ = switchInput();
  touch();
}

AxisView SimController::view() const {
  const Reply r = snapshot();
  AxisView v{};
  v.actual = r.pos;
  v.commanded = toBus(commanded_);
  v.perror = r.perror;
  v.stat = r.stat;
  v.aux = r.aux;
  v.stopCtrl = stopCtrl_;
  v.ioCtrl = ioCtrl_;
  v.pathPoints = count_;
  v.underruns = underruns_;
  // The extremes are stored raw and converted here, so after a home reset they are given relative
  // to the new home.
  v.minActual = toBus(minRaw_);
  v.maxActual = toBus(maxRaw_);
  return v;
}

AxisDetail SimController::detail() const {
  AxisDetail d{};
  d.gains = gains_;
  d.padv = padv_, d.poff = poff_, d.maxPwm = maxPwm_;
  d.statItems = statItems_;
  d.loadedPos = loadedPos_, d.loadedVel = loadedVel_, d.loadedAcc = loadedAcc_;
  d.loadedPwm = loadedPwm_;
  d.homeCaptured = captured_;
  // Reads 0 once ResetRelHome has made this captured position the zero.
  d.homeCounts = toBus(homeRaw_);
  d.refusedPoints = refusedPoints_;
  return d;
}

void SimController::resetExtents() { minRaw_ = maxRaw_ = actual_; }

}  // namespace vekbus
