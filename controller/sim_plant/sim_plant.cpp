// The first-order lag and the home switches of the simulated plant.
#include "controller/sim_plant/sim_plant.h"

#include "controller/core/fixed.h"

namespace ctl {

namespace {

// 1 - e^(-1/4) in Q16.
constexpr int64_t kFollow = 14497;
// A lag step of more than this is cut (Q16): the product with kFollow stays in 64 bits.
constexpr int64_t kMaxLag = int64_t{1} << 46;

}  // namespace

void SimPlant::begin(const SimAxisSetup* setup, int count, bool instant) {
  // A count outside 0 to kMaxAxes is clamped, so setup is never read past that many entries; the
  // remaining axes keep their defaults.
  count_ = count < 0 ? 0 : count > kMaxAxes ? kMaxAxes : count;
  instant_ = instant;
  enabled_ = true;
  for (int i = 0; i < kMaxAxes; ++i) {
    Axis& a = axes_[i];
    a = Axis{};
    if (i >= count_) continue;
    const SimAxisSetup& s = setup[i];
    a.actual = a.commanded = ToQ16(s.startCounts);
    a.minActual = a.maxActual = a.actual;
    a.switchCounts = s.switchCounts;
    a.switchBelow = s.switchBelow;
    a.takesDrive = s.takesDrive;
    // Taken while switchPresent is still true from the reset, so an absent switch freezes at the
    // level its place gives at the start position.
    a.frozenSwitch = switchInput(a);
    a.switchPresent = s.switchPresent;
  }
}

void SimPlant::output(int axis, const PlantOutput& out) {
  Axis& a = axes_[axis];
  a.servoOn = out.servoOn;
  a.commanded = out.commanded;
  // The command is stored even so, and the lag resumes from the unmoved position once the axis is
  // free.
  if (!a.servoOn || a.blocked) return;
  const int64_t lag = a.commanded - a.actual;
  if (instant_) {
    a.actual = a.commanded;
  } else if (lag != 0) {
    const int64_t d = Clamp(lag, -kMaxLag, kMaxLag) * kFollow;
    // Rounds to nearest, the negative side mirrored because a plain right shift would round down.
    // A lag of 2 Q16 units gives 28994, which rounds to no step.
    a.actual += d >= 0 ? (d + kHalf) >> kFractionBits : -((kHalf - d) >> kFractionBits);
    // Such tiny lags would otherwise never close, and settled() needs exact equality.
    if (out.holding && Abs(a.commanded - a.actual) < kHalf) a.actual = a.commanded;
  }
  if (a.actual < a.minActual) a.minActual = a.actual;
  if (a.actual > a.maxActual) a.maxActual = a.actual;
}

bool SimPlant::setHomeSwitch(int axis, uint8_t flags, int32_t place) {
  Axis& a = axes_[axis];
  a.switchPresent = true;
  a.switchCounts = place;
  a.switchBelow = flags & sw::kBelow;
  // Needs switchPresent set above; otherwise switchInput() would return the old frozen level
  // instead of judging the new place.
  a.frozenSwitch = switchInput(a);
  a.switchPresent = !(flags & sw::kAbsent);
  return true;
}

void SimPlant::setSwitchPresent(int axis, bool present) {
  Axis& a = axes_[axis];
  // Must sample before the flag clears.
  if (!present && a.switchPresent) a.frozenSwitch = switchInput(a);
  a.switchPresent = present;
}

bool SimPlant::settled(int axis) const {
  const Axis& a = axes_[axis];
  return !a.servoOn || a.blocked || a.actual == a.commanded;
}

void SimPlant::resetExtents() {
  for (Axis& a : axes_) a.minActual = a.maxActual = a.actual;
}

bool SimPlant::switchInput(const Axis& a) {
  if (!a.switchPresent) return a.frozenSwitch;
  const int64_t place = ToQ16(a.switchCounts);
  // Exactly at the place reads off in both directions.
  return a.switchBelow ? a.actual < place : a.actual > place;
}

}  // namespace ctl
