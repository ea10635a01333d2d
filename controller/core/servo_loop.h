// The position loop of one axis: PID on the position error, for a drive that takes a PWM
// duty. Every sr-th servo tick (every tick for sr 0 or 1):
//
//   e    = commanded - actual, counts, within +-32767
//   sum  = sum of e, within +-256 il
//   u    = (kp e + kd (e - e at the previous run) + ki sum / 256) / 256
//   u   += dc in the sign of u (deadband compensation), then within +-ol
//
// u is the duty in 1/255 of full scale, its sign the direction. cl is kept for a drive that
// limits its current; el is the error limit that the axis enforces.
#ifndef CONTROLLER_CORE_SERVO_LOOP_H
#define CONTROLLER_CORE_SERVO_LOOP_H

#include <stdint.h>

#include "controller/core/protocol.h"

namespace ctl {

class ServoLoop {
 public:
  void reset() { *this = ServoLoop{}; }
  // One servo tick with the position error in counts; returns the output in force.
  int16_t update(int64_t error, const Gains& gains);
  int16_t output() const { return output_; }

 private:
  int32_t sum_ = 0;
  int32_t lastError_ = 0;
  int16_t output_ = 0;
  uint8_t ticks_ = 0;  // since the last run
};

}  // namespace ctl

#endif
