// SPDX-License-Identifier: Apache-2.0
// Step and direction output for one axis from a timer: each servo tick, in the tick's
// interrupt, a burst of evenly spaced pulses toward the target the main loop left (see
// step_plan.h). The timer's update interrupt counts each pulse as it ends; the last pulse
// of a burst runs in one-pulse mode, so the timer stops by itself however late the
// interrupt comes. The step count is the axis's position. The update interrupt must be
// taken within one step period (7.5 us at the highest rate): every interrupt handler of the
// board is short and none masks interrupts for long.
#ifndef CONTROLLER_STM32_STEP_GENERATOR_H
#define CONTROLLER_STM32_STEP_GENERATOR_H

#include <stdint.h>

#include "controller/stm32/gpio.h"
#include "controller/stm32/regs.h"
#include "controller/stm32/step_plan.h"

namespace stm32 {

// A timer whose channel 1 drives the step pin.
struct TimerChannel {
  Tim& (*tim)();
  Pin pin;
  uint8_t af;       // the pin's alternate function for this timer
  int irq;          // the timer's update interrupt
  bool advanced;    // TIM1: outputs need the main output enable
};

class StepGenerator {
 public:
  // `timerHz` is the timer's clock; `invertDir` swaps the direction pin's sense.
  void begin(const TimerChannel& ch, Pin dir, bool invertDir, uint32_t timerHz);

  // Main loop: the step count the axis should reach (it follows one tick later).
  void setTarget(int32_t steps) { target_ = steps; }
  // Main loop: makes the present position the count `steps` (nothing moves).
  void setPosition(int32_t steps);
  int32_t position() const { return position_; }
  uint32_t maxStepsPerTick() const { return timing_.maxStepsPerTick(); }

  void onTick();    // from the servo tick's interrupt
  void onUpdate();  // from the timer's update interrupt

 private:
  TimerChannel ch_{};
  Pin dir_{};
  bool invertDir_ = false;
  StepTiming timing_{};
  volatile int32_t target_ = 0;
  volatile int32_t position_ = 0;
  volatile uint32_t remaining_ = 0;
  int32_t stepSign_ = 1;
};

}  // namespace stm32

#endif
