// SPDX-License-Identifier: Apache-2.0
#include "controller/stm32/step_generator.h"

#include "controller/stm32/clock.h"

namespace stm32 {

namespace {
// Step signal limits that common stepper and servo drives accept.
constexpr uint32_t kPulseNs = 2500;
constexpr uint32_t kSetupNs = 5000;  // direction set-up, and low time between pulses
constexpr uint32_t kHoldNs = 2500;
constexpr uint32_t kCr1Opm = 1u << 3;  // one-pulse mode: stop at the next update
}  // namespace

void StepGenerator::begin(const TimerChannel& ch, Pin dir, bool invertDir, uint32_t timerHz) {
  ch_ = ch;
  dir_ = dir;
  invertDir_ = invertDir;
  timing_ = StepTiming{TickCounts(timerHz), CountsOf(kPulseNs, timerHz), CountsOf(kSetupNs, timerHz),
                       CountsOf(kHoldNs, timerHz)};
  dir_.output(invertDir_);
  stepSign_ = 1;

  Tim& t = ch_.tim();
  t.CR1 = tim::CR1_URS;  // only a count's end (not our own resets) interrupts
  t.PSC = 0;
  t.CCMR1 = tim::CCMR1_OC1M_PWM2;  // output high from CCR1 to the period's end
  t.CCER = tim::CCER_CC1E;
  if (ch_.advanced) t.BDTR = tim::BDTR_MOE;
  t.CNT = 0;
  t.SR = 0;
  t.DIER = tim::DIER_UIE;
  ch_.pin.alternate(ch_.af);
  EnableIrq(ch_.irq);
}

void StepGenerator::setPosition(int32_t steps) {
  IrqLock lock;
  position_ = steps;
  target_ = steps;
}

void StepGenerator::onTick() {
  Tim& t = ch_.tim();
  if (t.CR1 & tim::CR1_CEN) return;  // the last burst is still out: the next tick catches up
  // The last pulse has ended but its interrupt has not run yet (it waits behind this one):
  // count it now, so the plan starts from where the axis is.
  if (t.SR & tim::SR_UIF) onUpdate();
  const StepBurst b = PlanBurst(target_, position_, timing_);
  if (b.count == 0) return;
  const int32_t sign = b.reverse ? -1 : 1;
  if (sign != stepSign_) {
    stepSign_ = sign;
    dir_.write(b.reverse != invertDir_);  // the first pulse comes a set-up time later
  }
  remaining_ = b.count;
  t.ARR = b.period - 1;
  t.CCR1 = b.period - timing_.pulseCounts;
  t.CNT = 0;
  t.CR1 = tim::CR1_URS | (b.count == 1 ? kCr1Opm : 0u) | tim::CR1_CEN;
}

void StepGenerator::onUpdate() {
  Tim& t = ch_.tim();
  if (!(t.SR & tim::SR_UIF)) return;
  t.SR = ~tim::SR_UIF;
  if (remaining_ == 0) return;
  position_ = position_ + stepSign_;
  remaining_ = remaining_ - 1;
  if (remaining_ == 1) t.CR1 |= kCr1Opm;  // the pulse now counting is the last
}

}  // namespace stm32
