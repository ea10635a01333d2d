// SPDX-License-Identifier: Apache-2.0
// Board self-test image: the serial line, the servo tick and the LED without the
// controller. Every byte received is sent back, except 't', which is answered with
// "T<ticks>\n", the servo ticks counted since start. The LED blinks once a second.
#include "controller/boards/board.h"
#include "controller/stm32/tick_timer.h"
#include "controller/stm32/usart_line.h"

namespace {

constexpr uint32_t kTicksPerBlink = 977;  // half a second

void SendTicks(uint32_t ticks) {
  uint8_t text[12];
  int n = 0;
  do {
    text[n++] = static_cast<uint8_t>('0' + ticks % 10);
    ticks /= 10;
  } while (ticks);
  uint8_t line[14];
  int size = 0;
  line[size++] = 'T';
  while (n) line[size++] = text[--n];
  line[size++] = '\n';
  stm32::WriteBytes(line, size);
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
