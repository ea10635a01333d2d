// SPDX-License-Identifier: Apache-2.0
// A DC motor axis: PWM and direction for an H-bridge from a timer's channel 1, and the
// motor's quadrature encoder read by a second timer in encoder mode. The servo loop runs
// in the core; this only applies its output and reads the position.
#ifndef CONTROLLER_STM32_DC_DRIVE_H
#define CONTROLLER_STM32_DC_DRIVE_H

#include <stdint.h>

#include "controller/stm32/encoder_count.h"
#include "controller/stm32/gpio.h"
#include "controller/stm32/step_generator.h"

namespace stm32 {

// A timer with encoder inputs A and B on channels 1 and 2.
struct EncoderTimer {
  Tim& (*tim)();
  Pin a, b;
  uint8_t af;
};

class DcDrive {
 public:
  // PWM at `pwmHz` from a timer clocked at `timerHz`.
  void begin(const TimerChannel& pwm, Pin dir, const EncoderTimer& enc, bool invertDir,
             uint32_t timerHz, uint32_t pwmHz);

  // Drive from -fullScale (full reverse) to +fullScale (full forward); 0 = coast.
  void drive(int32_t out, int32_t fullScale);
  int32_t readPosition();  // counts, once a servo tick or more often
  void setPosition(int32_t counts);

 private:
  TimerChannel pwm_{};
  Pin dir_{};
  EncoderTimer enc_{};
  bool invertDir_ = false;
  uint32_t period_ = 1;
  EncoderCount count_;
};

}  // namespace stm32

#endif
