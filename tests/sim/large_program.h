// A 3D finishing program of any size, as a CAM system posts one: a raster over a wavy
// surface in inches inside machine/'s travel, numbered blocks of bare coordinates, a rapid
// retract and plunge at each row's end, M30 at the end. Rows of 760 feed moves at 0.0143
// in; the rows step 0.0005 in over Y and start again at the first row's Y once the
// surface is covered, so a program of any size stays where the first rows run.
#ifndef TESTS_SIM_LARGE_PROGRAM_H
#define TESTS_SIM_LARGE_PROGRAM_H

#include <cmath>
#include <cstdio>
#include <string>

struct LargeProgramFacts {
  long lines = 0;  // every one a block (the first a comment), M30 the last
  long bytes = 0;
};

// Writes at least `bytes` bytes to path; false when it could not be written.
inline bool WriteLargeProgram(const std::string& path, long bytes, LargeProgramFacts* facts = nullptr) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  static char buffer[1 << 20];
  std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
  long written = std::fprintf(f, "(raster finish)\nN1 G20 G17 M21\nN2 G00 X0.5000 Y0.5000 Z0.2000\n");
  long n = 3;
  for (long row = 0; written < bytes; ++row) {
    const double y = 0.5 + (row % 16000) * 0.0005;
    for (int i = 0; i < 760; ++i) {
      const double x = 0.5 + (row % 2 ? 759 - i : i) * 0.0143;
      const double z = -0.1 - 0.05 * std::sin(x * 1.7) * std::cos(y * 1.3);
      if (i == 0) {
        written += std::fprintf(f, "N%ld G00 X%.4f Y%.4f\nN%ld G01 Z%.4f F40\n", n, x, y, n + 1, z);
        n += 2;
      } else {
        written += std::fprintf(f, "N%ld X%.4f Y%.4f Z%.4f\n", n++, x, y, z);
      }
    }
    written += std::fprintf(f, "N%ld G00 Z0.2000\n", n++);
  }
  written += std::fprintf(f, "N%ld M30\n", n);
  const bool ok = std::fclose(f) == 0 && written > 0;
  if (facts) *facts = {n + 1, written};
  return ok;
}

#endif
