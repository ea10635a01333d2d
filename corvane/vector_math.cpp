// Vector and frame arithmetic of the path planner.
#include "corvane/vector_math.h"

#include <cmath>

namespace corvane {

double VecLength(const Vector3& a) {
  // Squaring in double keeps large and tiny components in range: 1e30 squared is 1e60, which a
  // float cannot hold.
  return std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
}

double VecDot(const Vector3& a, const Vector3& b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

void VecCross(const Vector3& a, const Vector3& b, Vector3* out) {
  // Built in a local first, so out may be the same storage as a or b.
  const Vector3 r = {static_cast<float>(double(a.y) * b.z - double(a.z) * b.y),
                     static_cast<float>(double(a.z) * b.x - double(a.x) * b.z),
                     static_cast<float>(double(a.x) * b.y - double(a.y) * b.x)};
  *out = r;
}

float VecNormalize(Vector3* a) {
  const float length = static_cast<float>(VecLength(*a));
  // A NaN length also passes this test and is returned as NaN, which AddArcSeg's checks then
  // refuse.
  if (length != 0.0f) {
    a->x = static_cast<float>(double(a->x) / length);
    a->y = static_cast<float>(double(a->y) / length);
    a->z = static_cast<float>(double(a->z) / length);
  }
  return length;
}

void FrameToWorld(const ArcFrame& f, const Vector3& p, Vector3* out) {
  // Copied before the first write: with out == &p, storing out->x would otherwise corrupt the p.x
  // that the y and z sums still need.
  const double px = p.x, py = p.y, pz = p.z;
  out->x = static_cast<float>(f.center.x + px * f.u.x + py * f.v.x + pz * f.w.x);
  out->y = static_cast<float>(f.center.y + px * f.u.y + py * f.v.y + pz * f.w.y);
  out->z = static_cast<float>(f.center.z + px * f.u.z + py * f.v.z + pz * f.w.z);
}

}  // namespace corvane
