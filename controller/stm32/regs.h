// SPDX-License-Identifier: Apache-2.0
// The STM32F4 peripherals the controller uses, written from the reference manuals
// (RM0383 for the F411, RM0368 for the F401, RM0090 for the F405 that QEMU models).
// Only what the board layer touches is here: reset and clock control, flash wait
// states, power scale, GPIO ports A to C, USART1, the timers, SysTick, the NVIC and the
// cycle counter. Register blocks are structs laid out at their offsets; bits are named
// constants beside the block they belong to.
#ifndef CONTROLLER_STM32_REGS_H
#define CONTROLLER_STM32_REGS_H

#include <stdint.h>

namespace stm32 {

using Reg = volatile uint32_t;

// ---- Reset and clock control (0x4002 3800) -------------------------------------------
struct Rcc {
  Reg CR;          // 0x00
  Reg PLLCFGR;     // 0x04
  Reg CFGR;        // 0x08
  Reg CIR;         // 0x0C
  Reg AHB1RSTR;    // 0x10
  Reg AHB2RSTR;    // 0x14
  Reg reserved0[2];
  Reg APB1RSTR;    // 0x20
  Reg APB2RSTR;    // 0x24
  Reg reserved1[2];
  Reg AHB1ENR;     // 0x30
  Reg AHB2ENR;     // 0x34
  Reg reserved2[2];
  Reg APB1ENR;     // 0x40
  Reg APB2ENR;     // 0x44
};
namespace rcc {
constexpr uint32_t CR_HSEON = 1u << 16, CR_HSERDY = 1u << 17;
constexpr uint32_t CR_PLLON = 1u << 24, CR_PLLRDY = 1u << 25;
// PLLCFGR: M in bits 0-5, N in 6-14, P ((P/2)-1) in 16-17, source HSE bit 22, Q in 24-27.
constexpr uint32_t PLLCFGR_SRC_HSE = 1u << 22;
constexpr uint32_t PllCfgr(uint32_t m, uint32_t n, uint32_t p, uint32_t q) {
  return m | (n << 6) | (((p / 2) - 1) << 16) | PLLCFGR_SRC_HSE | (q << 24);
}
// CFGR: SW bits 0-1 (2 = PLL), SWS bits 2-3, APB1 prescaler bits 10-12 (4 = /2).
constexpr uint32_t CFGR_SW_MASK = 3u, CFGR_SW_PLL = 2u;
constexpr uint32_t CFGR_SWS_MASK = 3u << 2, CFGR_SWS_PLL = 2u << 2;
constexpr uint32_t CFGR_PPRE1_DIV2 = 4u << 10;
constexpr uint32_t AHB1_GPIOA = 1u << 0, AHB1_GPIOB = 1u << 1, AHB1_GPIOC = 1u << 2;
constexpr uint32_t APB1_TIM2 = 1u << 0, APB1_TIM3 = 1u << 1, APB1_TIM4 = 1u << 2, APB1_TIM5 = 1u << 3;
constexpr uint32_t APB1_PWR = 1u << 28;
constexpr uint32_t APB2_TIM1 = 1u << 0, APB2_USART1 = 1u << 4;
constexpr uint32_t APB2_TIM9 = 1u << 16, APB2_TIM10 = 1u << 17, APB2_TIM11 = 1u << 18;
}  // namespace rcc

// ---- Flash interface (0x4002 3C00) and power control (0x4000 7000) -------------------
struct Flash {
  Reg ACR;  // 0x00: LATENCY bits 0-3, PRFTEN 8, ICEN 9, DCEN 10
};
namespace flash {
constexpr uint32_t ACR_LATENCY_MASK = 0xFu, ACR_PRFTEN = 1u << 8, ACR_ICEN = 1u << 9, ACR_DCEN = 1u << 10;
}
struct Pwr {
  Reg CR;  // 0x00: VOS bits 14-15 (F411: 3 = scale 1, up to 100 MHz)
};
namespace pwr {
constexpr uint32_t CR_VOS_MASK = 3u << 14, CR_VOS_SCALE1 = 3u << 14;
}

// ---- General-purpose I/O (port A 0x4002 0000, B 0x4002 0400, C 0x4002 0800) ----------
struct Gpio {
  Reg MODER;    // 0x00: 2 bits a pin: 0 input, 1 output, 2 alternate function, 3 analog
  Reg OTYPER;   // 0x04: 1 = open drain
  Reg OSPEEDR;  // 0x08: 2 bits a pin, 3 = very high
  Reg PUPDR;    // 0x0C: 2 bits a pin: 1 pull-up, 2 pull-down
  Reg IDR;      // 0x10
  Reg ODR;      // 0x14
  Reg BSRR;     // 0x18: low half sets, high half resets
  Reg LCKR;     // 0x1C
  Reg AFR[2];   // 0x20, 0x24: 4 bits a pin, pins 0-7 then 8-15
};

// ---- USART1 (0x4001 1000) ------------------------------------------------------------
struct Usart {
  Reg SR;    // 0x00
  Reg DR;    // 0x04
  Reg BRR;   // 0x08
  Reg CR1;   // 0x0C
  Reg CR2;   // 0x10
  Reg CR3;   // 0x14
  Reg GTPR;  // 0x18
};
namespace usart {
constexpr uint32_t SR_PE = 1u << 0, SR_FE = 1u << 1, SR_NF = 1u << 2, SR_ORE = 1u << 3;
constexpr uint32_t SR_RXNE = 1u << 5, SR_TC = 1u << 6, SR_TXE = 1u << 7;
constexpr uint32_t CR1_RE = 1u << 2, CR1_TE = 1u << 3, CR1_RXNEIE = 1u << 5;
constexpr uint32_t CR1_TCIE = 1u << 6, CR1_TXEIE = 1u << 7, CR1_UE = 1u << 13;
}  // namespace usart

// ---- Timers ---------------------------------------------------------------------------
// TIM1 (advanced) 0x4001 0000; TIM2 to TIM5 0x4000 0000 + 0x400 each (TIM2 and TIM5 count
// 32 bits); TIM9 0x4001 4000, TIM10 0x4001 4400, TIM11 0x4001 4800. Registers a timer
// lacks read as 0 and ignore writes.
struct Tim {
  Reg CR1;    // 0x00
  Reg CR2;    // 0x04
  Reg SMCR;   // 0x08
  Reg DIER;   // 0x0C
  Reg SR;     // 0x10
  Reg EGR;    // 0x14
  Reg CCMR1;  // 0x18
  Reg CCMR2;  // 0x1C
  Reg CCER;   // 0x20
  Reg CNT;    // 0x24
  Reg PSC;    // 0x28
  Reg ARR;    // 0x2C
  Reg RCR;    // 0x30
  Reg CCR1;   // 0x34
  Reg CCR2;   // 0x38
  Reg CCR3;   // 0x3C
  Reg CCR4;   // 0x40
  Reg BDTR;   // 0x44: main output enable (TIM1 only)
};
namespace tim {
constexpr uint32_t CR1_CEN = 1u << 0, CR1_URS = 1u << 2, CR1_ARPE = 1u << 7;
constexpr uint32_t SMCR_ENCODER_BOTH = 3u;  // encoder mode 3: count on both edges of both inputs
constexpr uint32_t DIER_UIE = 1u << 0;
constexpr uint32_t SR_UIF = 1u << 0;
constexpr uint32_t EGR_UG = 1u << 0;
// CCMR1, channel 1 as output: OC1PE bit 3, OC1M bits 4-6 (6 = PWM mode 1, 7 = PWM mode 2).
constexpr uint32_t CCMR1_OC1PE = 1u << 3;
constexpr uint32_t CCMR1_OC1M_PWM1 = 6u << 4, CCMR1_OC1M_PWM2 = 7u << 4;
// CCMR1, channels 1 and 2 as inputs on their own pins (CCxS = 1), filter bits 4-7 and 12-15.
constexpr uint32_t CCMR1_CC1S_TI1 = 1u << 0, CCMR1_CC2S_TI2 = 1u << 8;
constexpr uint32_t CCMR1_IC1F(uint32_t f) { return f << 4; }
constexpr uint32_t CCMR1_IC2F(uint32_t f) { return f << 12; }
constexpr uint32_t CCER_CC1E = 1u << 0;
constexpr uint32_t BDTR_MOE = 1u << 15;
}  // namespace tim

// ---- Cortex-M4 core peripherals ----------------------------------------------------
struct SysTick {
  Reg CTRL;   // 0xE000 E010: ENABLE bit 0, TICKINT 1, CLKSOURCE 2 (processor clock)
  Reg LOAD;   // 0xE000 E014: reload, 24 bits
  Reg VAL;    // 0xE000 E018
  Reg CALIB;  // 0xE000 E01C
};
namespace systick {
constexpr uint32_t CTRL_ENABLE = 1u << 0, CTRL_TICKINT = 1u << 1, CTRL_CLKSOURCE = 1u << 2;
constexpr uint32_t LOAD_MAX = 0xFFFFFFu;
}
struct Nvic {
  Reg ISER[8];  // 0xE000 E100: set enable, one bit an interrupt
  Reg reserved0[24];
  Reg ICER[8];  // 0xE000 E180: clear enable
};
struct Scb {
  Reg CPACR;  // 0xE000 ED88: coprocessor access (CP10, CP11 = the FPU in bits 20-23)
};
struct Dwt {
  Reg CTRL;    // 0xE000 1000: CYCCNTENA bit 0
  Reg CYCCNT;  // 0xE000 1004
};
constexpr uint32_t kDemcrAddress = 0xE000EDFCu;  // debug exception and monitor control: TRCENA bit 24

// Interrupt numbers (the same on the F401, F405 and F411).
namespace irq {
constexpr int TIM1_BRK_TIM9 = 24, TIM1_UP_TIM10 = 25, TIM1_TRG_COM_TIM11 = 26;
constexpr int TIM2 = 28, TIM3 = 29, TIM4 = 30, USART1 = 37, TIM5 = 50;
}  // namespace irq

template <typename Block, uint32_t Address>
inline Block& At() {
  return *reinterpret_cast<Block*>(Address);
}
inline Rcc& RCC() { return At<Rcc, 0x40023800u>(); }
inline Flash& FLASH() { return At<Flash, 0x40023C00u>(); }
inline Pwr& PWR() { return At<Pwr, 0x40007000u>(); }
inline Gpio& GPIOA() { return At<Gpio, 0x40020000u>(); }
inline Gpio& GPIOB() { return At<Gpio, 0x40020400u>(); }
inline Gpio& GPIOC() { return At<Gpio, 0x40020800u>(); }
inline Usart& USART1() { return At<Usart, 0x40011000u>(); }
inline Tim& TIM1() { return At<Tim, 0x40010000u>(); }
inline Tim& TIM2() { return At<Tim, 0x40000000u>(); }
inline Tim& TIM3() { return At<Tim, 0x40000400u>(); }
inline Tim& TIM4() { return At<Tim, 0x40000800u>(); }
inline Tim& TIM5() { return At<Tim, 0x40000C00u>(); }
inline Tim& TIM9() { return At<Tim, 0x40014000u>(); }
inline Tim& TIM10() { return At<Tim, 0x40014400u>(); }
inline Tim& TIM11() { return At<Tim, 0x40014800u>(); }
inline SysTick& SYSTICK() { return At<SysTick, 0xE000E010u>(); }
inline Nvic& NVIC() { return At<Nvic, 0xE000E100u>(); }
inline Scb& SCB() { return At<Scb, 0xE000ED88u>(); }
inline Dwt& DWT() { return At<Dwt, 0xE0001000u>(); }

inline void EnableIrq(int n) { NVIC().ISER[n >> 5] = 1u << (n & 31); }
inline void DisableIrq(int n) { NVIC().ICER[n >> 5] = 1u << (n & 31); }

// Interrupts masked for the life of the object (a short critical section).
class IrqLock {
 public:
  IrqLock() {
    __asm volatile("mrs %0, primask" : "=r"(saved_));
    __asm volatile("cpsid i" ::: "memory");
  }
  ~IrqLock() { __asm volatile("msr primask, %0" ::"r"(saved_) : "memory"); }
  IrqLock(const IrqLock&) = delete;
  IrqLock& operator=(const IrqLock&) = delete;

 private:
  uint32_t saved_;
};

}  // namespace stm32

#endif
