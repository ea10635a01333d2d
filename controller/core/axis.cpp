// One axis: commands change its settings and trajectory; tick() advances it by one servo
// tick and exchanges with the plant.
#include "controller/core/axis.h"

#include "controller/core/fixed.h"

#include <new>

namespace ctl {

namespace {

// The commanded position stays within the 32-bit counter.
constexpr int64_t kRawMax = int64_t{INT32_MAX} * kOne;
constexpr int64_t kRawMin = int64_t{INT32_MIN} * kOne;

// Largest speed (Q16 counts/tick) from which a deceleration of a per tick stops within
// dist, counting whole ticks: v + (v - a) + ... covers v^2 / 2a + v / 2, so
// v = sqrt(a^2 / 4 + 2 a dist) - a / 2. a and dist are Q16; their products Q32, whose
// root is Q16 again. dist must not exceed brakeLimit (2^61 / a), which keeps the sum in 63 bits.
int64_t BrakeSpeed(int64_t dist, int64_t a) {
  const auto q32 = static_cast<uint64_t>(a) * static_cast<uint64_t>(a) / 4 +
                   2 * static_cast<uint64_t>(a) * static_cast<uint64_t>(dist);
  return static_cast<int64_t>(Isqrt(q32)) - a / 2;
}

// The share phase / kTickRateX100 of diff (Q16), without overflowing 64 bits.
int64_t Interpolate(int64_t diff, int32_t phase) {
  return diff / kTickRateX100 * phase + diff % kTickRateX100 * phase / kTickRateX100;
}

}  // namespace

void Axis::begin(Plant& plant, int index, bool instantMoves, bool enabled) {
  new (this) Axis();  // afresh, built in place: no copy of the path buffer on the stack
  instant_ = instantMoves;
  disabled_ = !enabled;
  loopRuns_ = plant.takesDrive(index);
  const PlantInput in = plant.input(index);
  actual_ = commanded_ = in.actual;
  switch_ = lastSwitch_ = in.homeSwitch;
}

// ---- Commands ------------------------------------------------------------------------

Outcome Axis::execute(const Command& c, Plant& plant, int index) {
  Outcome outcome = Outcome::Accepted;
  switch (c.code) {
    case Code::NoOp: break;
    case Code::DefineStatus: statItems_ = c.byte; break;
    case Code::SetIoCtrl: ioCtrl_ = c.byte; break;
    case Code::StopMotor: stopMotor(c.byte); break;
    case Code::ClearBits:
      tripped_ = false;
      watchdogStopped_ = false;
      break;
    case Code::SetGain: gains_ = c.gains; break;
    case Code::SetPhase:
      for (int i = 0; i < 3; ++i) phase_[i] = c.value[i];
      break;
    case Code::LoadTraj: outcome = loadTraj(c, plant, index); break;
    case Code::SetHoming: setHoming(c.byte); break;
    case Code::ResetRelHome: homeOffset_ = homeRaw_; break;
    case Code::InitPath: initPath(); break;
    case Code::AddPathpoints: outcome = addPoints(c); break;
    case Code::StartPathMode: startPath(plant, index); break;
    case Code::SetHomeSwitch:
      if (!plant.setHomeSwitch(index, c.byte, c.value[0])) return Outcome::RefusedBadFrame;
      resense(plant, index);
      break;
  }
  settle();
  return outcome;
}

void Axis::stopMotor(uint8_t b) {
  stopCtrl_ = b;
  watchdogStopped_ = false;
  if (b & stop::kResetFault) tripped_ = false;
  if (!(b & stop::kAmpEnable) || (b & stop::kMotorOff)) {
    servoOff();
  } else if (b & (stop::kAbrupt | stop::kSmooth)) {
    if (disabled_) return;  // the enable input keeps the servo off
    if (!servoOn_) loop_.reset();
    servoOn_ = true;
    holding_ = true;
    if (b & stop::kAbrupt) hold();
    else beginSmoothStop();
  } else {
    holding_ = false;  // released: the servo stays as it was
  }
}

// Velocity and acceleration count by their magnitude. Values are loaded only when the whole
// command is valid: a move to beyond the counter changes nothing.
Outcome Axis::loadTraj(const Command& c, Plant& plant, int index) {
  const uint8_t mode = c.byte;
  const int32_t pos = (mode & traj::kLoadPos) ? c.value[0] : loadedPos_;
  const bool starts = (mode & traj::kStart) && (mode & traj::kServo) && servoOn_;
  const int64_t target = int64_t{pos} + homeOffset_;
  if (starts && !(mode & traj::kVelocity) && (target < INT32_MIN || target > INT32_MAX)) {
    return Outcome::RefusedBadFrame;
  }
  loadedPos_ = pos;
  if (mode & traj::kLoadVel) loadedVel_ = c.value[1];
  if (mode & traj::kLoadAcc) {
    loadedAcc_ = c.value[2];
    brakeLimit_ = loadedAcc_ != 0 ? (int64_t{1} << 61) / Abs(loadedAcc_) : 0;
  }
  if (mode & traj::kLoadPwm) loadedPwm_ = c.pwm;
  if (!(mode & traj::kStart)) return Outcome::Accepted;
  holding_ = false;
  watchdogStopped_ = false;
  if (!starts) return Outcome::Accepted;

  const int64_t speed = Abs(loadedVel_);
  if (mode & traj::kVelocity) {
    targetVel_ = (mode & traj::kReverse) ? -speed : speed;
    motion_ = Motion::Velocity;
    if (instant_) velocity_ = targetVel_;
    done_ = velocity_ == targetVel_;
    if (done_ && targetVel_ == 0) hold();
  } else {
    targetPos_ = target * kOne;
    targetSpeed_ = speed;
    motion_ = Motion::Position;
    done_ = false;
    if (instant_) jump(plant, index, targetPos_);
  }
  return Outcome::Accepted;
}

void Axis::setHoming(uint8_t mode) {
  const bool armsCapture = mode & (home::kOnSwitchOn | home::kOnSwitchOff);
  homeMode_ = armsCapture ? mode : 0;
  captured_ = false;
  lastSwitch_ = switch_;
}

// A batch carries the index of its first point in the path: below what was taken it is a
// repeat (only its new points are taken), beyond it a batch was lost.
Outcome Axis::addPoints(const Command& c) {
  if (c.firstPoint > pathTaken_) return Outcome::RefusedGap;
  const uint32_t known = pathTaken_ - c.firstPoint;
  if (known >= c.count) return Outcome::Accepted;
  const int n = c.count - static_cast<int>(known);
  if (n > path_.room()) {
    refusedPoints_ += static_cast<uint32_t>(n);
    return Outcome::RefusedFull;
  }
  if (ranDry_) {
    ++underruns_;  // the buffer ran dry before this path's last point
    ranDry_ = false;
  }
  for (int i = static_cast<int>(known); i < c.count; ++i) path_.push(c.points[i], c.rate);
  pathTaken_ += static_cast<uint32_t>(n);
  return Outcome::Accepted;
}

void Axis::initPath() {
  path_.clear();
  pathTaken_ = 0;
  ranDry_ = false;
  if (motion_ == Motion::Path) hold();
}

void Axis::startPath(Plant& plant, int index) {
  if (!servoOn_ || holding_ || motion_ == Motion::Path || path_.count() == 0) return;
  if (instant_) {
    const int32_t last = path_.last();
    path_.clear();
    jump(plant, index, ToRaw(int64_t{last} + homeOffset_));
    return;
  }
  motion_ = Motion::Path;
  done_ = false;
  watchdogStopped_ = false;
  segStart_ = segEnd_ = commanded_;
  pathPhase_ = 0;
  nextPoint();
}

// ---- Drive states --------------------------------------------------------------------

void Axis::servoOff() {
  servoOn_ = false;
  holding_ = false;
  commanded_ = actual_;
  loop_.reset();
  hold();
}

void Axis::hold() {
  motion_ = Motion::Hold;
  velocity_ = 0;
  done_ = true;
}

void Axis::beginSmoothStop() {
  if (motion_ == Motion::Hold) return;
  motion_ = Motion::Velocity;
  targetVel_ = 0;
  if (instant_ || velocity_ == 0) hold();
  else done_ = false;
}

void Axis::watchdogStop() {
  watchdogStopped_ = true;
  holding_ = true;
  beginSmoothStop();
}

void Axis::driveFault() { servoOff(); }

// Instant moves: the command is at the target at once, and so is the plant.
void Axis::jump(Plant& plant, int index, int64_t raw) {
  commanded_ = raw;
  hold();
  plant.output(index, PlantOutput{servoOn_, commanded_, loop_.output(), true});
  sense(plant, index);
}

// ---- One servo tick ------------------------------------------------------------------

void Axis::tick(Plant& plant, int index, bool enabled, bool watchdogDue) {
  disabled_ = !enabled;
  if (disabled_ && servoOn_) servoOff();
  if (watchdogDue && moving()) watchdogStop();
  if (servoOn_) {
    switch (motion_) {
      case Motion::Position: stepPosition(); break;
      case Motion::Velocity: stepVelocity(); break;
      case Motion::Path: stepPath(); break;
      case Motion::Hold: break;
    }
  }
  const int16_t drive = servoOn_ && loopRuns_ ? loop_.update(RoundQ16(commanded_) - RoundQ16(actual_), gains_) : 0;
  plant.output(index, PlantOutput{servoOn_, commanded_, drive, motion_ == Motion::Hold});
  sense(plant, index);
  if (!servoOn_) commanded_ = actual_;  // a free axis: the command follows it
  watchErrorLimit();
  settle();
}

// Trapezoid: accelerate toward the speed, and brake once the distance left is what a
// deceleration from the present speed covers in whole ticks.
void Axis::stepPosition() {
  const int64_t a = Abs(loadedAcc_);
  const int64_t d = targetPos_ - commanded_;
  if (d == 0) return hold();
  const int64_t dir = d > 0 ? 1 : -1;
  if (a <= 0) {
    velocity_ = Clamp(d, -targetSpeed_, targetSpeed_);
  } else {
    const int64_t dist = Abs(d);
    int64_t speed = targetSpeed_;
    if (dist <= brakeLimit_) {
      const int64_t brake = BrakeSpeed(dist, a);
      if (brake < speed) speed = brake;
    }
    velocity_ = Approach(velocity_, dir * speed, a);
  }
  commanded_ += velocity_;
  if ((targetPos_ - commanded_) * dir <= 0) {
    commanded_ = targetPos_;
    hold();
  }
}

void Axis::stepVelocity() {
  if (velocity_ != targetVel_) {  // at the velocity no ramp changes it
    const int64_t a = Abs(loadedAcc_);
    velocity_ = a > 0 ? Approach(velocity_, targetVel_, a) : targetVel_;
  }
  commanded_ += velocity_;
  if (commanded_ > kRawMax || commanded_ < kRawMin) {  // end of the counter: stop there
    commanded_ = Clamp(commanded_, kRawMin, kRawMax);
    return hold();
  }
  done_ = velocity_ == targetVel_;
  if (done_ && targetVel_ == 0) hold();
}

// Linear interpolation from the previous point to the next, one point per 1/rate s.
void Axis::stepPath() {
  pathPhase_ += pathStep_;
  while (pathPhase_ >= kTickRateX100) {
    pathPhase_ -= kTickRateX100;
    segStart_ = segEnd_;
    if (!nextPoint()) {
      commanded_ = segEnd_;
      ranDry_ = true;
      return hold();
    }
  }
  const int64_t next = segStart_ + Interpolate(segEnd_ - segStart_, pathPhase_);
  velocity_ = next - commanded_;
  commanded_ = next;
}

bool Axis::nextPoint() {
  int32_t point = 0;
  uint16_t rate = 0;
  if (!path_.pop(point, rate)) return false;
  segEnd_ = ToRaw(int64_t{point} + homeOffset_);
  pathStep_ = int32_t{rate} * 100;
  const int64_t step = Clamp(RoundQ16(Abs(segEnd_ - segStart_)), 0, UINT32_MAX);
  if (step > largestPathStep_) largestPathStep_ = static_cast<uint32_t>(step);
  return true;
}

// The plant's reading after an output; a switch edge may capture home.
void Axis::sense(Plant& plant, int index) {
  const PlantInput in = plant.input(index);
  actual_ = in.actual;
  switch_ = in.homeSwitch;
  watchHomeSwitch();
}

void Axis::resense(Plant& plant, int index) {
  const PlantInput in = plant.input(index);
  actual_ = in.actual;
  if (!servoOn_) commanded_ = actual_;
  switch_ = lastSwitch_ = in.homeSwitch;
}

void Axis::watchHomeSwitch() {
  if (homeMode_ && !captured_) {
    const bool edge = ((homeMode_ & home::kOnSwitchOn) && switch_ && !lastSwitch_) ||
                      ((homeMode_ & home::kOnSwitchOff) && !switch_ && lastSwitch_);
    if (edge) {
      captured_ = true;
      homeRaw_ = Saturate32(RoundQ16(actual_));
      if (homeMode_ & home::kStop) beginSmoothStop();
      else homeMode_ = 0;
    }
  }
  lastSwitch_ = switch_;
}

void Axis::watchErrorLimit() {
  if (!servoOn_ || gains_.el <= 0) return;
  if (Abs(RoundQ16(commanded_) - RoundQ16(actual_)) > gains_.el) {
    tripped_ = true;
    servoOff();
  }
}

// A search whose home is captured ends once the command is at rest.
void Axis::settle() {
  if (motion_ == Motion::Hold && homeMode_ && captured_) homeMode_ = 0;
}

}  // namespace ctl
