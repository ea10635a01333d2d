// The distance of a point from a straight segment, in the points' own unit: the tests'
// measure of how far a path strays from the moves it should follow.
#ifndef TESTS_SIM_SEGMENT_DISTANCE_H
#define TESTS_SIM_SEGMENT_DISTANCE_H

#include <algorithm>
#include <cmath>

template <typename P, typename A>
double DistanceToSegment(const P& p, const A* a, const A* b) {
  double ab[3], ap[3], along = 0, length = 0;
  for (int i = 0; i < 3; ++i) {
    ab[i] = double{b[i]} - a[i];
    ap[i] = double{p[i]} - a[i];
    along += ab[i] * ap[i];
    length += ab[i] * ab[i];
  }
  const double t = length > 0 ? std::clamp(along / length, 0.0, 1.0) : 0.0;
  return std::hypot(ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]);
}

#endif
