// The path buffer of one axis: a ring of kPathCapacity points (counts from home), each with
// the rate at which it is to be reached (points per second).
#ifndef CONTROLLER_CORE_PATH_BUFFER_H
#define CONTROLLER_CORE_PATH_BUFFER_H

#include <stdint.h>

#include "controller/core/protocol.h"

namespace ctl {

class PathBuffer {
 public:
  int count() const { return count_; }
  int room() const { return kPathCapacity - count_; }
  void clear() { head_ = count_ = 0; }

  // The caller has checked room().
  void push(int32_t point, uint16_t rate) {
    const int slot = (head_ + count_) % kPathCapacity;
    points_[slot] = point;
    rates_[slot] = rate;
    ++count_;
  }

  // Takes the oldest point; false when empty.
  bool pop(int32_t& point, uint16_t& rate) {
    if (count_ == 0) return false;
    point = points_[head_];
    rate = rates_[head_];
    head_ = (head_ + 1) % kPathCapacity;
    --count_;
    return true;
  }

  int32_t last() const { return points_[(head_ + count_ + kPathCapacity - 1) % kPathCapacity]; }

 private:
  int32_t points_[kPathCapacity] = {};
  uint16_t rates_[kPathCapacity] = {};
  int head_ = 0, count_ = 0;
};

}  // namespace ctl

#endif
