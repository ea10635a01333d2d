// SPDX-License-Identifier: Apache-2.0
// USART1 as the controller's serial line, 8N1, through queues on both sides; an optional
// driver-enable pin keeps an RS-485 transceiver talking from the first byte of a reply
// until its last bit has left, and listening otherwise.
//
//   RX pin -> interrupt -> receive queue -> Read() in the main loop
//   Write() -> transmit queue -> interrupt (and Pump() from the main loop) -> TX pin
//
// Pump() also moves bytes: some emulated USARTs never raise the transmit interrupt.
#ifndef CONTROLLER_STM32_USART_LINE_H
#define CONTROLLER_STM32_USART_LINE_H

#include <stdint.h>

#include "controller/stm32/gpio.h"

namespace stm32 {

struct LineErrors {
  uint32_t overrun;   // bytes lost because the receive register was not read in time
  uint32_t framing;   // framing or noise errors (the byte is still passed on)
  uint32_t dropped;   // bytes lost because the receive queue was full
};

// USART1 on PA9 (TX) and PA10 (RX); `driverEnable` (or null) is the transceiver's DE pin.
void StartLine(uint32_t pclk, uint32_t baud, const Pin* driverEnable);

bool ReadByte(uint8_t& byte);
bool ByteWaiting();
// Queues up to `n` bytes; returns how many fitted.
int WriteBytes(const uint8_t* bytes, int n);
int WriteRoom();
// Moves queued bytes into the transmitter while it is free and releases the line once
// the last one is out. Call it every pass of the main loop.
void PumpLine();
bool LineIdle();  // nothing queued or being sent
LineErrors LineErrorCounts();

}  // namespace stm32

#endif
