// SPDX-License-Identifier: Apache-2.0
// Bench image: the servo tick's worst case (tick_scenario.h) on the emulated Cortex-M4. Each
// tick is timed with SysTick running free at the core clock; under QEMU's instruction
// counting (-icount shift=0: one instruction a nanosecond) its counts give the instructions
// the tick took. Prints "worst W total T ticks N" (SysTick counts) and ends the emulator
// through semihosting.
#include <stdint.h>

#include "controller/boards/board.h"
#include "controller/boards/decimal.h"
#include "controller/boards/tick_scenario.h"
#include "controller/stm32/regs.h"
#include "controller/stm32/usart_line.h"

namespace {

ctl::SimPlant g_plant;
ctl::Node g_node;

uint32_t g_last = 0;
uint64_t g_elapsed = 0;

// SysTick counts down through 24 bits; the elapsed counts accumulate.
uint64_t Elapsed() {
  const uint32_t now = stm32::SYSTICK().VAL;
  g_elapsed += (g_last - now) & stm32::systick::LOAD_MAX;
  g_last = now;
  return g_elapsed;
}

void Put(const char* text) {
  int n = 0;
  while (text[n]) ++n;
  while (n > 0) {
    const int done = stm32::WriteBytes(reinterpret_cast<const uint8_t*>(text), n);
    text += done;
    n -= done;
    stm32::PumpLine();
  }
}

void PutNumber(uint64_t v) {
  char text[24];
  text[board::Decimal(v, text)] = 0;
  Put(text);
}

// Semihosting SYS_EXIT with "application exit": QEMU ends.
[[noreturn]] void Exit() {
  register uint32_t op asm("r0") = 0x18;
  register uint32_t arg asm("r1") = 0x20026;
  __asm volatile("bkpt 0xab" ::"r"(op), "r"(arg));
  for (;;) {
  }
}

}  // namespace

int main() {
  const uint32_t sysclk = board::Start();
  stm32::StartLine(sysclk, 115200, nullptr);
  stm32::SysTick& st = stm32::SYSTICK();
  st.LOAD = stm32::systick::LOAD_MAX;
  st.VAL = 0;
  st.CTRL = stm32::systick::CTRL_CLKSOURCE | stm32::systick::CTRL_ENABLE;  // no interrupt
  g_last = st.VAL;
  const bench::TickCost cost = bench::RunTickScenario(g_node, g_plant, 4000, Elapsed);
  Put("worst ");
  PutNumber(cost.worst);
  Put(" total ");
  PutNumber(cost.total);
  Put(" ticks ");
  PutNumber(cost.ticks);
  Put(" clock ");
  PutNumber(sysclk);
  Put("\n");
  while (!stm32::LineIdle()) stm32::PumpLine();
  Exit();
}
