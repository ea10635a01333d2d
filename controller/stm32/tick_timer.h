// SPDX-License-Identifier: Apache-2.0
// The servo tick: SysTick interrupts at 1953.125 Hz and counts; the main loop runs one
// servo tick for each count it has not yet taken. Work that must happen on the tick's
// edge itself (starting the step bursts) runs in the interrupt through a hook.
#ifndef CONTROLLER_STM32_TICK_TIMER_H
#define CONTROLLER_STM32_TICK_TIMER_H

#include <stdint.h>

namespace stm32 {

using TickHook = void (*)();

// Starts SysTick from the core clock; `hook` (may be null) runs in each tick's interrupt.
void StartTickTimer(uint32_t sysclk, TickHook hook);

// Ticks since start (wraps at 2^32).
uint32_t TickCount();

// Ticks elapsed and not yet taken by the main loop, and takes them.
uint32_t TakeTicks();

}  // namespace stm32

#endif
