// SPDX-License-Identifier: Apache-2.0
#include "controller/stm32/tick_timer.h"

#include "controller/stm32/clock.h"
#include "controller/stm32/regs.h"

// Servo ticks since start, written by the interrupt only. C linkage, so a debugger or the
// emulator tests find it by name in the image.
extern "C" {
volatile uint32_t servo_ticks = 0;
}

namespace stm32 {

namespace {
uint32_t g_taken = 0;  // main loop only
TickHook g_hook = nullptr;
}  // namespace

void StartTickTimer(uint32_t sysclk, TickHook hook) {
  g_hook = hook;
  SysTick& st = SYSTICK();
  st.CTRL = 0;
  st.LOAD = TickCounts(sysclk) - 1;
  st.VAL = 0;
  st.CTRL = systick::CTRL_CLKSOURCE | systick::CTRL_TICKINT | systick::CTRL_ENABLE;
}

uint32_t TickCount() { return servo_ticks; }

uint32_t TakeTicks() {
  const uint32_t now = servo_ticks;
  const uint32_t due = now - g_taken;
  g_taken = now;
  return due;
}

}  // namespace stm32

extern "C" void SysTick_Handler() {
  servo_ticks = servo_ticks + 1;
  if (stm32::g_hook) stm32::g_hook();
}
