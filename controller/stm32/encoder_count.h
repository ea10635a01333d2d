// SPDX-License-Identifier: Apache-2.0
// A 32-bit position from a timer's 16-bit encoder counter: read at least once per servo
// tick, the counter moves far less than half its range between readings, so the signed
// 16-bit difference is the motion since the last reading, whichever way it wrapped.
#ifndef CONTROLLER_STM32_ENCODER_COUNT_H
#define CONTROLLER_STM32_ENCODER_COUNT_H

#include <stdint.h>

namespace stm32 {

class EncoderCount {
 public:
  void reset(uint16_t counter, int32_t position) {
    last_ = counter;
    position_ = position;
  }
  // The position after a new reading of the counter.
  int32_t update(uint16_t counter) {
    const int16_t moved = static_cast<int16_t>(static_cast<uint16_t>(counter - last_));
    last_ = counter;
    // Wraps like the counter it extends, never traps (int32 overflow is not undefined this way).
    position_ = static_cast<int32_t>(static_cast<uint32_t>(position_) + static_cast<uint32_t>(static_cast<int32_t>(moved)));
    return position_;
  }
  int32_t position() const { return position_; }

 private:
  uint16_t last_ = 0;
  int32_t position_ = 0;
};

}  // namespace stm32

#endif
