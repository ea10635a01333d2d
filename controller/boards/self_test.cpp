// SPDX-License-Identifier: Apache-2.0
// Board self-test image: the serial line, the servo tick and the LED without the
// controller. Every byte received is sent back, except 't', which is answered with
// "T<ticks>\n", the servo ticks counted since start. The LED blinks once a second.
#include "controller/boards/board.h"
#include "controller/boards/decimal.h"
#include "controller/stm32/tick_timer.h"
#include "controller/stm32/usart_line.h"

namespace {

constexpr uint32_t kTicksPerBlink = 977;  // half a second

void SendTicks(uint32_t ticks) {
  char line[24];
  line[0] = 'T';
  const int size = 1 + board::Decimal(ticks, line + 1);
  line[size] = '\n';
  stm32::WriteBytes(reinterpret_cast<const uint8_t*>(line), size + 1);
}

bool Busy() { return stm32::ByteWaiting() || !stm32::LineIdle(); }

}  // namespace

int main() {
  const uint32_t sysclk = board::Start();
  stm32::StartLine(sysclk, 115200, nullptr);
  stm32::StartTickTimer(sysclk, nullptr);
  bool led = false;
  uint32_t blinkAt = kTicksPerBlink;
  for (;;) {
    uint8_t byte;
    while (stm32::ReadByte(byte)) {
      if (byte == 't') SendTicks(stm32::TickCount());
      else stm32::WriteBytes(&byte, 1);
    }
    stm32::PumpLine();
    if (static_cast<int32_t>(stm32::TickCount() - blinkAt) >= 0) {
      blinkAt += kTicksPerBlink;
      led = !led;
      board::SetLed(led);
    }
    board::IdleUnless(Busy);
  }
}
