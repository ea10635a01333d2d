// SPDX-License-Identifier: Apache-2.0
// QEMU's "netduinoplus2" machine: an STM32F405 whose USART1 and SysTick are modelled and
// whose clock controller is not; its core clock is 168 MHz from the start. The axes are
// simulated, so no pin but the line is used.
#include "controller/boards/board.h"

namespace board {

const char kName[] = "qemu";

uint32_t Start() { return 168000000; }

void SetLed(bool) {}

}  // namespace board
