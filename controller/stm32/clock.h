// SPDX-License-Identifier: Apache-2.0
// The system clock and the rates derived from it: the servo tick (1953.125 Hz, a whole
// number of core clocks at every clock used here) and the serial line's divider.
#ifndef CONTROLLER_STM32_CLOCK_H
#define CONTROLLER_STM32_CLOCK_H

#include <stdint.h>

namespace stm32 {

// Servo ticks per second are 15625 / 8 = 1953.125 (the protocol's 1953.12).
constexpr uint32_t kTickRateTimes8 = 15625;
constexpr uint32_t kHsiHz = 16000000;

// Core clocks per servo tick.
constexpr uint32_t TickCounts(uint32_t sysclk) {
  return static_cast<uint32_t>(static_cast<uint64_t>(sysclk) * 8u / kTickRateTimes8);
}
constexpr bool TickIsExact(uint32_t sysclk) {
  return static_cast<uint64_t>(sysclk) * 8u % kTickRateTimes8 == 0;
}
// USART divider at 16 times oversampling: the register takes clock / baud, rounded.
constexpr uint32_t BaudDivider(uint32_t pclk, uint32_t baud) { return (pclk + baud / 2) / baud; }

// A PLL set-up from the board's crystal: sysclk = hse / m * n / p.
struct ClockPlan {
  uint32_t hseHz;
  uint32_t m, n, p, q;
  uint32_t flashWaitStates;
  bool voltageScale1;  // the F411 needs scale 1 above 84 MHz
  constexpr uint32_t sysclk() const { return hseHz / m * n / p; }
};

constexpr ClockPlan kF411Clock{25000000, 25, 200, 2, 4, 3, true};   // 100 MHz
constexpr ClockPlan kF401Clock{25000000, 25, 168, 2, 4, 2, false};  // 84 MHz
static_assert(kF411Clock.sysclk() == 100000000 && TickIsExact(kF411Clock.sysclk()));
static_assert(kF401Clock.sysclk() == 84000000 && TickIsExact(kF401Clock.sysclk()));
static_assert(TickIsExact(kHsiHz));

// Starts the crystal and the PLL and switches to it, APB1 at half the clock (its limit),
// APB2 and every timer at the full clock. Each wait is bounded: a crystal that does not
// start leaves the board on its 16 MHz internal clock, which is returned instead.
uint32_t StartClocks(const ClockPlan& plan);

// The core's cycle counter, for timing the servo tick.
void StartCycleCounter();
uint32_t Cycles();

}  // namespace stm32

#endif
