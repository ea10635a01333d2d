// SPDX-License-Identifier: Apache-2.0
// Steps for one servo tick: how many, which way, and the timer period that spreads them
// evenly over the tick. Pure arithmetic, shared by the step generator and its tests.
//
//   tick start                                                    next tick
//   |<- set-up ->|                                                |
//   |____________|#|__________|#|__________|#| ...  __________|#|_|
//                 pulse at the end of each period      hold before the next tick
//
// Each pulse sits at the end of its period, so the first one comes at least the
// direction set-up time after the burst starts (the direction pin is set before it), and
// the burst ends the hold time before the next tick, when the direction may change.
#ifndef CONTROLLER_STM32_STEP_PLAN_H
#define CONTROLLER_STM32_STEP_PLAN_H

#include <stdint.h>

namespace stm32 {

// Timer counts (of the timer's clock) for one servo tick and the step signal's limits.
struct StepTiming {
  uint32_t tickCounts;   // one servo tick
  uint32_t pulseCounts;  // step pulse width
  uint32_t setupCounts;  // direction set-up before a step edge, and the low time between pulses
  uint32_t holdCounts;   // direction held after the last pulse of a tick

  uint32_t minPeriod() const { return pulseCounts + setupCounts; }
  // The most steps one tick can carry: the step rate limit.
  uint32_t maxStepsPerTick() const { return (tickCounts - holdCounts) / minPeriod(); }
};

struct StepBurst {
  uint32_t count = 0;   // steps in this tick; 0 = none
  bool reverse = false; // direction: true when the position counts down
  uint32_t period = 0;  // timer counts from one step to the next
};

// The burst that takes the step count `position` toward `target`, as far as one tick allows.
inline StepBurst PlanBurst(int32_t target, int32_t position, const StepTiming& t) {
  StepBurst b;
  const int64_t want = static_cast<int64_t>(target) - position;
  if (want == 0) return b;
  b.reverse = want < 0;
  const uint64_t steps = static_cast<uint64_t>(want < 0 ? -want : want);
  const uint32_t most = t.maxStepsPerTick();
  b.count = steps < most ? static_cast<uint32_t>(steps) : most;
  if (b.count == 0) return b;
  b.period = (t.tickCounts - t.holdCounts) / b.count;
  return b;
}

// Timer settings for a step signal from times in nanoseconds at a timer clock in Hz.
constexpr uint32_t CountsOf(uint32_t nanoseconds, uint32_t clockHz) {
  return static_cast<uint32_t>((static_cast<uint64_t>(nanoseconds) * clockHz + 999999999u) / 1000000000u);
}

}  // namespace stm32

#endif
