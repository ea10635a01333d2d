// Arcs follow the planner's own reading: the sweep runs about the normal (the plane's,
// negated for clockwise) from the start to the end, a full turn when the two meet within
// a thousandth of a radian; a difference along the normal is climbed evenly (a helix).
#include "tools/tando_sim/block_path.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMinSweep = 0.001;  // radians; below it the arc is a full turn

struct V3 {
  double x, y, z;
};

V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Scale(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Of(const float p[3]) { return {p[0], p[1], p[2]}; }

void Push(ProgramPath& path, V3 p) {
  path.points.push_back(static_cast<float>(p.x));
  path.points.push_back(static_cast<float>(p.y));
  path.points.push_back(static_cast<float>(p.z));
}

// Start, chords, end; a degenerate arc (no radius) is drawn as a line.
void PushArc(ProgramPath& path, const BlockMove& m) {
  const double sign = m.motionMode == 3 ? 1.0 : -1.0;
  V3 n = Scale(Of(m.planeNormal), sign);
  V3 start = Of(m.start), end = Of(m.end);
  V3 centre = Add(start, Of(m.centreOffset));
  V3 u = Sub(start, centre);
  const double startHeight = Dot(u, n);  // the start above the centre, along the normal
  u = Sub(u, Scale(n, startHeight));     // in the plane
  double radius = std::sqrt(Dot(u, u));
  if (radius < 1e-9) {
    Push(path, end);
    return;
  }
  u = Scale(u, 1.0 / radius);
  V3 v = Cross(n, u);
  V3 q = Sub(end, centre);
  double sweep = std::atan2(Dot(q, v), Dot(q, u));
  if (sweep < 0) sweep += 2 * kPi;
  if (std::fabs(sweep) < kMinSweep) sweep = 2 * kPi - sweep;
  const double rise = Dot(Sub(end, start), n);
  int chords = static_cast<int>(std::ceil(sweep * 180.0 / kPi / kChordDegrees));
  if (chords < 1) chords = 1;
  for (int i = 1; i < chords; ++i) {
    double t = sweep * i / chords;
    V3 onCircle = Add(centre, Add(Scale(u, radius * std::cos(t)), Scale(v, radius * std::sin(t))));
    V3 lifted = Add(onCircle, Scale(n, startHeight + rise * i / chords));
    Push(path, lifted);
  }
  Push(path, end);
}

}  // namespace

void AppendBlockPath(ProgramPath& path, const BlockMove& move) {
  if (move.motionMode < 0 || move.motionMode > 3) return;
  PathPiece piece{move.line, move.motionMode == 0, static_cast<int>(path.points.size() / 3), 0};
  Push(path, Of(move.start));
  if (move.motionMode <= 1) {
    Push(path, Of(move.end));
  } else {
    PushArc(path, move);
  }
  piece.count = static_cast<int>(path.points.size() / 3) - piece.first;
  path.pieces.push_back(piece);
}
