// SPDX-License-Identifier: Apache-2.0
// What each board's files give the mains: start-up and the few pins every image uses.
#ifndef CONTROLLER_BOARDS_BOARD_H
#define CONTROLLER_BOARDS_BOARD_H

#include <stdint.h>

namespace board {

extern const char kName[];

// Clocks, ports and pins in their safe state (drives off); returns the core clock in Hz,
// which is also the clock of USART1 and of every timer.
uint32_t Start();

void SetLed(bool on);

// Sleeps until the next interrupt unless `ready` says there is work already.
inline void IdleUnless(bool (*ready)()) {
  __asm volatile("cpsid i" ::: "memory");
  if (!ready()) __asm volatile("wfi");  // wakes on a pending interrupt even while masked
  __asm volatile("cpsie i" ::: "memory");
}

}  // namespace board

#endif
