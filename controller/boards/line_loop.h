// SPDX-License-Identifier: Apache-2.0
// The main loop every board runs around the controller core: bytes from the line into the
// node, its replies onto the line, one node tick for each servo tick counted. All of it in
// one context, so the core needs no locks; the interrupts only queue bytes and count ticks.
#ifndef CONTROLLER_BOARDS_LINE_LOOP_H
#define CONTROLLER_BOARDS_LINE_LOOP_H

#include <stdint.h>

#include "controller/boards/board.h"
#include "controller/core/node.h"
#include "controller/stm32/tick_timer.h"
#include "controller/stm32/usart_line.h"

namespace board {

inline bool LineBusy() { return stm32::ByteWaiting() || !stm32::LineIdle(); }

// Moves the node's pending reply into the transmit queue as far as it has room.
inline void SendReply(ctl::Node& node) {
  uint8_t bytes[64];
  for (;;) {
    const int room = stm32::WriteRoom();
    const int n = node.transmit(bytes, room < static_cast<int>(sizeof bytes) ? room : static_cast<int>(sizeof bytes));
    if (n <= 0) break;
    stm32::WriteBytes(bytes, n);
  }
}

// One pass: received bytes, due ticks, the line. `afterTicks` (may be null) runs after the
// ticks of the pass with their count.
inline void RunPass(ctl::Node& node, void (*afterTicks)(uint32_t)) {
  uint8_t byte;
  while (stm32::ReadByte(byte)) {
    node.receive(byte);
    SendReply(node);  // a reply goes out before the next request could replace it
  }
  const uint32_t due = stm32::TakeTicks();
  for (uint32_t i = 0; i < due; ++i) {
    node.tick();
    stm32::PumpLine();
  }
  if (afterTicks) afterTicks(due);
  SendReply(node);
  stm32::PumpLine();
  if (!stm32::ByteWaiting() && stm32::LineIdle() && node.pendingBytes() == 0) IdleUnless(LineBusy);
}

}  // namespace board

#endif
