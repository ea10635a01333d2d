/* SPDX-License-Identifier: Apache-2.0 */
/* Start-up: the vector table, memory set-up before main, and the fault handler.
 * Every interrupt a board does not handle lands in FaultHandler, which first calls
 * BoardSafeStop() (the board stops its step timers and drives) and then waits for the
 * watchdog or a reset. */
#include <stdint.h>

extern uint32_t _sidata, _sdata, _edata, _sbss, _ebss, _estack;
extern void (*__init_array_start[])(void);
extern void (*__init_array_end[])(void);
int main(void);

void BoardSafeStop(void);

void FaultHandler(void) {
  __asm volatile("cpsid i");
  BoardSafeStop();
  for (;;) {
  }
}

/* A board without a safe stop of its own has nothing to stop. */
__attribute__((weak)) void BoardSafeStop(void) {}

#define HANDLER(name) void name(void) __attribute__((weak, alias("FaultHandler")))
HANDLER(NMI_Handler);
HANDLER(HardFault_Handler);
HANDLER(MemManage_Handler);
HANDLER(BusFault_Handler);
HANDLER(UsageFault_Handler);
HANDLER(SVC_Handler);
HANDLER(DebugMon_Handler);
HANDLER(PendSV_Handler);
HANDLER(SysTick_Handler);
HANDLER(TIM1_BRK_TIM9_IRQHandler);
HANDLER(TIM1_UP_TIM10_IRQHandler);
HANDLER(TIM1_TRG_COM_TIM11_IRQHandler);
HANDLER(USART1_IRQHandler);

void Reset_Handler(void) {
  uint32_t *src = &_sidata, *dst = &_sdata;
  while (dst < &_edata) *dst++ = *src++;
  for (dst = &_sbss; dst < &_ebss;) *dst++ = 0;
  /* The FPU (CP10 and CP11, full access): the compiler may use it anywhere. */
  *(volatile uint32_t *)0xE000ED88u |= 0xFu << 20;
  __asm volatile("dsb\n isb");
  for (void (**f)(void) = __init_array_start; f < __init_array_end; ++f) (*f)();
  main();
  FaultHandler();
}

/* 16 system exceptions, then the 86 interrupts of the F411 (the F401 and F405 have fewer). */
__attribute__((section(".vectors"), used)) void (*const kVectors[16 + 86])(void) = {
    [0] = (void (*)(void))(uintptr_t)&_estack,
    [1] = Reset_Handler,
    [2] = NMI_Handler,
    [3] = HardFault_Handler,
    [4] = MemManage_Handler,
    [5] = BusFault_Handler,
    [6] = UsageFault_Handler,
    [7 ... 10] = 0,
    [11] = SVC_Handler,
    [12] = DebugMon_Handler,
    [13] = 0,
    [14] = PendSV_Handler,
    [15] = SysTick_Handler,
    [16 ... 16 + 23] = FaultHandler,
    [16 + 24] = TIM1_BRK_TIM9_IRQHandler,
    [16 + 25] = TIM1_UP_TIM10_IRQHandler,
    [16 + 26] = TIM1_TRG_COM_TIM11_IRQHandler,
    [16 + 27 ... 16 + 36] = FaultHandler,
    [16 + 37] = USART1_IRQHandler,
    [16 + 38 ... 16 + 85] = FaultHandler,
};

/* What C++ asks of a runtime that never exits and never calls a pure function. */
void *__dso_handle = 0;
int __cxa_atexit(void (*fn)(void *), void *arg, void *dso) {
  (void)fn, (void)arg, (void)dso;
  return 0;
}
void __cxa_pure_virtual(void) { FaultHandler(); }
