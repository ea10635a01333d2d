// Conversion of computed positions, velocities and accelerations to the controllers'
// 32-bit integers.
#ifndef CONFIG_COUNTS_H
#define CONFIG_COUNTS_H

#include <cmath>
#include <cstdint>

// Truncates toward zero; values beyond +-(2^31 - 1) saturate and NaN gives 0, so a
// wild configuration value never turns into undefined behaviour on the way to a command.
inline int32_t TruncToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483647.0) return -INT32_MAX;  // so that negating stays in range
  return static_cast<int32_t>(value);
}

#endif
