// SPDX-License-Identifier: Apache-2.0
// Clock start-up with bounded waits (an emulated clock controller may never say ready).
#include "controller/stm32/clock.h"

#include "controller/stm32/regs.h"

namespace stm32 {

namespace {

constexpr int kWaitLoops = 200000;  // well over the crystal's 2 ms start-up at 16 MHz

bool WaitFor(Reg& reg, uint32_t mask, uint32_t value) {
  for (int i = 0; i < kWaitLoops; ++i) {
    if ((reg & mask) == value) return true;
  }
  return false;
}

}  // namespace

uint32_t StartClocks(const ClockPlan& plan) {
  Rcc& rcc = RCC();
  rcc.APB1ENR |= rcc::APB1_PWR;
  (void)rcc.APB1ENR;
  if (plan.voltageScale1) PWR().CR = (PWR().CR & ~pwr::CR_VOS_MASK) | pwr::CR_VOS_SCALE1;

  rcc.CR |= rcc::CR_HSEON;
  if (!WaitFor(rcc.CR, rcc::CR_HSERDY, rcc::CR_HSERDY)) {
    rcc.CR &= ~rcc::CR_HSEON;
    return kHsiHz;
  }
  rcc.PLLCFGR = rcc::PllCfgr(plan.m, plan.n, plan.p, plan.q);
  rcc.CR |= rcc::CR_PLLON;
  if (!WaitFor(rcc.CR, rcc::CR_PLLRDY, rcc::CR_PLLRDY)) {
    rcc.CR &= ~(rcc::CR_PLLON | rcc::CR_HSEON);
    return kHsiHz;
  }
  // Wait states before the faster clock, APB1 halved before it exceeds its limit.
  FLASH().ACR = flash::ACR_PRFTEN | flash::ACR_ICEN | flash::ACR_DCEN | plan.flashWaitStates;
  rcc.CFGR = (rcc.CFGR & ~rcc::CFGR_SW_MASK) | rcc::CFGR_PPRE1_DIV2;
  rcc.CFGR = (rcc.CFGR & ~rcc::CFGR_SW_MASK) | rcc::CFGR_SW_PLL;
  if (!WaitFor(rcc.CFGR, rcc::CFGR_SWS_MASK, rcc::CFGR_SWS_PLL)) {
    rcc.CFGR &= ~rcc::CFGR_SW_MASK;  // back to the internal clock
    return kHsiHz;
  }
  return plan.sysclk();
}

void StartCycleCounter() {
  *reinterpret_cast<Reg*>(kDemcrAddress) |= 1u << 24;  // TRCENA
  DWT().CYCCNT = 0;
  DWT().CTRL |= 1u;
}

uint32_t Cycles() { return DWT().CYCCNT; }

}  // namespace stm32
