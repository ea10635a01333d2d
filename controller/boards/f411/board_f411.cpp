// SPDX-License-Identifier: Apache-2.0
// The "Black Pill" board: STM32F411CE (or STM32F401CC with BOARD_F401) with a 25 MHz
// crystal and its LED on PC13 (lit when low). The pin table is in pins.h.
#include "controller/boards/board.h"
#include "controller/boards/f411/pins.h"
#include "controller/stm32/clock.h"
#include "controller/stm32/gpio.h"

namespace board {

#ifdef BOARD_F401
const char kName[] = "f401";
constexpr stm32::ClockPlan kClock = stm32::kF401Clock;
#else
const char kName[] = "f411";
constexpr stm32::ClockPlan kClock = stm32::kF411Clock;
#endif

uint32_t Start() {
  const uint32_t sysclk = stm32::StartClocks(kClock);
  stm32::EnableGpioPorts();
  pins::kLed.output(true);  // off
  for (const pins::AxisPins& a : pins::kAxes) {
    a.enable.output(false);  // drives disabled until the servo is switched on
    a.home.input(stm32::Pull::Up);
  }
  pins::kEnableInput.input(stm32::Pull::Up);
  pins::kAddress0.input(stm32::Pull::Up);
  pins::kAddress1.input(stm32::Pull::Up);
  return sysclk;
}

void SetLed(bool on) { pins::kLed.write(!on); }

}  // namespace board
