// SPDX-License-Identifier: Apache-2.0
// A byte queue between one interrupt handler and the main loop: one side only puts, the
// other only takes, so neither needs to mask interrupts. The indices run freely and wrap
// at 2^16; the storage is a power of two, so index & (Size - 1) is the slot.
#ifndef CONTROLLER_STM32_BYTE_RING_H
#define CONTROLLER_STM32_BYTE_RING_H

#include <stdint.h>

namespace stm32 {

template <int Size>
class ByteRing {
  static_assert(Size >= 2 && Size <= 32768 && (Size & (Size - 1)) == 0, "a power of two up to 32768");

 public:
  // Producer side. False (and the byte dropped) when full.
  bool put(uint8_t byte) {
    const uint16_t head = head_;
    if (static_cast<uint16_t>(head - tail_) >= Size) return false;
    bytes_[head & (Size - 1)] = byte;
    __atomic_signal_fence(__ATOMIC_RELEASE);  // the byte is stored before the index moves
    head_ = static_cast<uint16_t>(head + 1);
    return true;
  }

  // Consumer side. False when empty.
  bool take(uint8_t& byte) {
    const uint16_t tail = tail_;
    if (tail == head_) return false;
    __atomic_signal_fence(__ATOMIC_ACQUIRE);
    byte = bytes_[tail & (Size - 1)];
    __atomic_signal_fence(__ATOMIC_RELEASE);  // the byte is read before its slot is given back
    tail_ = static_cast<uint16_t>(tail + 1);
    return true;
  }

  int count() const { return static_cast<uint16_t>(head_ - tail_); }
  int room() const { return Size - count(); }
  bool empty() const { return head_ == tail_; }

 private:
  uint8_t bytes_[Size] = {};
  volatile uint16_t head_ = 0;  // written by the producer only
  volatile uint16_t tail_ = 0;  // written by the consumer only
};

}  // namespace stm32

#endif
