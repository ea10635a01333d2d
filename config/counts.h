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

// Command position in counts of a point: (coordinate + offset) x scale, truncated toward
// zero, except that a product within rounding distance of a whole count takes that count.
// Positions travel as 32-bit reals (a count read back, turned into program coordinates and
// stored, comes back a few units in the last place short of its count): truncating those
// would lose one count each time. The distance allowed is four roundings of a 32-bit real
// of the operands' size, thousandths of a count on a machine's travel; real fractions of
// a count still truncate.
inline int32_t PositionToCounts(double coordinate, double offset, double scale) {
  double counts = (coordinate + offset) * scale;
  double nearest = std::round(counts);
  double rounding = (std::fabs(coordinate) + std::fabs(offset)) * std::fabs(scale) * 0x1p-22;
  if (std::fabs(counts - nearest) <= rounding) counts = nearest;
  return TruncToInt32(counts);
}

#endif
