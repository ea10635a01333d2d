// SPDX-License-Identifier: Apache-2.0
#include "controller/stm32/usart_line.h"

#include "controller/stm32/byte_ring.h"
#include "controller/stm32/clock.h"
#include "controller/stm32/regs.h"

namespace stm32 {

namespace {

ByteRing<512> g_rx;  // a few frames: the main loop may be busy with a tick
ByteRing<256> g_tx;  // a reply is 18 bytes; room for several
Pin g_de{};
bool g_haveDe = false;
volatile bool g_talking = false;  // driver enabled: a reply is going out
LineErrors g_errors{};

void Talk() {
  if (!g_talking) {
    g_talking = true;
    if (g_haveDe) g_de.write(true);
  }
}

// Interrupts masked: moves bytes while the transmitter takes them; once the queue is
// empty and the last stop bit is out, lets go of the line.
void MoveOut() {
  Usart& u = USART1();
  uint8_t byte;
  while ((u.SR & usart::SR_TXE) && g_tx.take(byte)) {
    Talk();
    u.DR = byte;
  }
  if (g_tx.empty()) {
    u.CR1 &= ~usart::CR1_TXEIE;
    if (g_talking) {
      if (u.SR & usart::SR_TC) {
        g_talking = false;
        if (g_haveDe) g_de.write(false);
        u.CR1 &= ~usart::CR1_TCIE;
      } else {
        u.CR1 |= usart::CR1_TCIE;
      }
    }
  } else {
    u.CR1 |= usart::CR1_TXEIE;
  }
}

}  // namespace

void StartLine(uint32_t pclk, uint32_t baud, const Pin* driverEnable) {
  RCC().APB2ENR |= rcc::APB2_USART1;
  (void)RCC().APB2ENR;
  constexpr uint8_t kAfUsart1 = 7;
  Pin{Port::A, 9}.alternate(kAfUsart1);
  Pin{Port::A, 10}.alternate(kAfUsart1, Pull::Up);  // an open line reads idle, not breaks
  if (driverEnable) {
    g_de = *driverEnable;
    g_haveDe = true;
    g_de.output(false);
  }
  Usart& u = USART1();
  u.CR1 = 0;
  u.BRR = BaudDivider(pclk, baud);
  u.CR2 = 0;
  u.CR3 = 0;
  u.CR1 = usart::CR1_UE | usart::CR1_TE | usart::CR1_RE | usart::CR1_RXNEIE;
  EnableIrq(irq::USART1);
}

bool ReadByte(uint8_t& byte) { return g_rx.take(byte); }

bool ByteWaiting() { return !g_rx.empty(); }

int WriteBytes(const uint8_t* bytes, int n) {
  int done = 0;
  while (done < n && g_tx.put(bytes[done])) ++done;
  PumpLine();
  return done;
}

int WriteRoom() { return g_tx.room(); }

void PumpLine() {
  IrqLock lock;
  MoveOut();
}

bool LineIdle() { return g_tx.empty() && !g_talking; }

LineErrors LineErrorCounts() { return g_errors; }

}  // namespace stm32

extern "C" void USART1_IRQHandler() {
  using namespace stm32;
  Usart& u = USART1();
  const uint32_t sr = u.SR;
  if (sr & (usart::SR_RXNE | usart::SR_ORE)) {
    // Reading DR after SR clears the flags, errors included.
    const uint8_t byte = static_cast<uint8_t>(u.DR);
    if (sr & usart::SR_ORE) ++g_errors.overrun;
    if (sr & (usart::SR_FE | usart::SR_NF)) ++g_errors.framing;
    if ((sr & usart::SR_RXNE) && !g_rx.put(byte)) ++g_errors.dropped;
  }
  if (u.CR1 & (usart::CR1_TXEIE | usart::CR1_TCIE)) MoveOut();
}
