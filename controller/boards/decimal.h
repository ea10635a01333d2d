// SPDX-License-Identifier: Apache-2.0
// A number in decimal digits for the images that report on their line, without a C library.
#ifndef CONTROLLER_BOARDS_DECIMAL_H
#define CONTROLLER_BOARDS_DECIMAL_H

#include <stdint.h>

namespace board {

// Writes the digits of v into out (room for 20) and returns how many.
inline int Decimal(uint64_t v, char* out) {
  char reversed[20];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

}  // namespace board

#endif
