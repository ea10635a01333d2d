// SPDX-License-Identifier: Apache-2.0
// One GPIO pin: set up as input, output or alternate function, then read or driven.
#ifndef CONTROLLER_STM32_GPIO_H
#define CONTROLLER_STM32_GPIO_H

#include <stdint.h>

#include "controller/stm32/regs.h"

namespace stm32 {

enum class Port : uint8_t { A, B, C };
enum class Pull : uint8_t { None = 0, Up = 1, Down = 2 };

struct Pin {
  Port port;
  uint8_t n;  // 0 to 15

  Gpio& gpio() const { return port == Port::A ? GPIOA() : port == Port::B ? GPIOB() : GPIOC(); }

  void input(Pull pull) const {
    Gpio& g = gpio();
    g.PUPDR = (g.PUPDR & ~(3u << (2 * n))) | (static_cast<uint32_t>(pull) << (2 * n));
    g.MODER &= ~(3u << (2 * n));
  }
  void output(bool level) const {
    Gpio& g = gpio();
    write(level);
    g.OSPEEDR |= 2u << (2 * n);  // fast: clean edges for step and direction signals
    g.MODER = (g.MODER & ~(3u << (2 * n))) | (1u << (2 * n));
  }
  void alternate(uint8_t af, Pull pull = Pull::None) const {
    Gpio& g = gpio();
    Reg& afr = g.AFR[n >> 3];
    afr = (afr & ~(0xFu << (4 * (n & 7)))) | (static_cast<uint32_t>(af) << (4 * (n & 7)));
    g.PUPDR = (g.PUPDR & ~(3u << (2 * n))) | (static_cast<uint32_t>(pull) << (2 * n));
    g.OSPEEDR |= 2u << (2 * n);
    g.MODER = (g.MODER & ~(3u << (2 * n))) | (2u << (2 * n));
  }
  void write(bool level) const { gpio().BSRR = level ? (1u << n) : (1u << (n + 16)); }
  bool read() const { return (gpio().IDR >> n) & 1u; }
};

// Clocks the three ports.
inline void EnableGpioPorts() {
  RCC().AHB1ENR |= rcc::AHB1_GPIOA | rcc::AHB1_GPIOB | rcc::AHB1_GPIOC;
  (void)RCC().AHB1ENR;  // the clock reaches the port before its first access
}

}  // namespace stm32

#endif
