// PID position loop.
#include "controller/core/servo_loop.h"

#include "controller/core/fixed.h"

namespace ctl {

int16_t ServoLoop::update(int64_t error, const Gains& g) {
  const int divisor = g.sr > 1 ? g.sr : 1;
  if (++ticks_ < divisor) return output_;
  ticks_ = 0;
  const auto e = static_cast<int32_t>(Clamp(error, -32767, 32767));
  // An il of 0 or less keeps the sum at 0, so ki has no effect.
  const int64_t limit = g.il > 0 ? int64_t{g.il} * 256 : 0;
  sum_ = static_cast<int32_t>(Clamp(int64_t{sum_} + e, -limit, limit));
  int64_t u = (int64_t{g.kp} * e + int64_t{g.kd} * (e - lastError_) + int64_t{g.ki} * sum_ / 256) / 256;
  lastError_ = e;
  // A u of 0 gets no dc: with kp 100 alone, error 2 gives 200 / 256 = 0, error 5 gives 1 + dc.
  if (u > 0) u += g.dc;
  if (u < 0) u -= g.dc;
  output_ = static_cast<int16_t>(Clamp(u, -int64_t{g.ol}, g.ol));
  return output_;
}

}  // namespace ctl
