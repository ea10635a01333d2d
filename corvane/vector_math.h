// Vector and frame arithmetic of the path planner.
//
// Vectors hold 32-bit floats; every operation computes in double and rounds to float
// only where a result is stored in a Vector3, so results match count for count across
// programs that follow the same rule.
#ifndef CORVANE_VECTOR_MATH_H
#define CORVANE_VECTOR_MATH_H

namespace corvane {

struct Vector3 {
  float x, y, z;
};

// Orthonormal frame of one arc: u points from the centre to the start, w is the arc's
// axis, v = w x u. Local point (x, y, z) maps to center + x*u + y*v + z*w.
struct ArcFrame {
  Vector3 u, v, w, center;
};

inline Vector3 VecSub(const Vector3& a, const Vector3& b) {
  return {static_cast<float>(double(a.x) - b.x), static_cast<float>(double(a.y) - b.y),
          static_cast<float>(double(a.z) - b.z)};
}

double VecLength(const Vector3& a);
double VecDot(const Vector3& a, const Vector3& b);
void VecCross(const Vector3& a, const Vector3& b, Vector3* out);
// Scales a to unit length in place (a zero vector stays zero); returns its former length
// rounded to float.
float VecNormalize(Vector3* a);
// out = frame.center + p.x*u + p.y*v + p.z*w; p and out may be the same storage.
void FrameToWorld(const ArcFrame& frame, const Vector3& p, Vector3* out);

}  // namespace corvane

#endif
