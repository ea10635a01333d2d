// Fixed-point helpers of the controller core. Positions are Q16 counts (16 fraction bits)
// in 64 bits; velocities Q16 counts per tick; accelerations Q16 counts per tick squared.
// Everything here is integer arithmetic, so the host and the board compute the same bits.
#ifndef CONTROLLER_CORE_FIXED_H
#define CONTROLLER_CORE_FIXED_H

#include <stdint.h>

namespace ctl {

constexpr int kFractionBits = 16;
constexpr int64_t kOne = int64_t{1} << kFractionBits;  // one count in Q16
constexpr int64_t kHalf = kOne / 2;

constexpr int64_t ToQ16(int64_t counts) { return counts * kOne; }

// Nearest whole count, halves away from zero.
constexpr int64_t RoundQ16(int64_t q) { return q >= 0 ? (q + kHalf) >> kFractionBits : -((kHalf - q) >> kFractionBits); }

constexpr int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }
constexpr int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

constexpr int32_t Saturate32(int64_t v) { return static_cast<int32_t>(Clamp(v, INT32_MIN, INT32_MAX)); }
constexpr int16_t Saturate16(int64_t v) { return static_cast<int16_t>(Clamp(v, INT16_MIN, INT16_MAX)); }

// v moved toward target by at most step (step >= 0).
constexpr int64_t Approach(int64_t v, int64_t target, int64_t step) {
  return v < target ? (v + step < target ? v + step : target) : (v - step > target ? v - step : target);
}

// Largest r with r * r <= x.
constexpr uint64_t Isqrt(uint64_t x) {
  uint64_t root = 0;
  uint64_t bit = uint64_t{1} << 62;
  while (bit > x) bit >>= 2;
  while (bit != 0) {
    if (x >= root + bit) {
      x -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return root;
}

}  // namespace ctl

#endif
