// Arc geometry: shape, points and chord count of a G02/G03 block's arc.
#include "gcode/arc_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = kTwoPi / 2;
constexpr double kMinSweep = 0.001;        // radians: ends closer than this make a full turn
constexpr double kPlannerCounts = 40.0;    // the planner's shortest meaningful length, counts
constexpr double kPlannerPlaneCos = 0.001; // the planner's limit on a radius off the plane
constexpr double kDegree = 0.017453;       // as the planner turns its tolerance into a cosine
constexpr double kChordCounts = 0.4;       // a chord's sagitta, in counts of the finer plane axis
constexpr double kMargin = 0.9;            // of a limit the chords keep to

struct V3 {
  double x, y, z;
};

V3 Of(const double p[3]) { return {p[0], p[1], p[2]}; }
void Store(V3 a, double out[3]) {
  out[0] = a.x;
  out[1] = a.y;
  out[2] = a.z;
}
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double k, V3 a) { return {k * a.x, k * a.y, k * a.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(V3 a) { return std::sqrt(Dot(a, a)); }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The part of a perpendicular to the unit normal n.
V3 InPlane(V3 a, V3 n) { return a - Dot(a, n) * n; }

// The centre of the radius form: on the perpendicular bisector of the chord, on the left of
// the chord (seen along the normal) for R > 0, the right for R < 0. An R a little short of
// half the chord (rounded by the program's writer) makes a half circle.
bool CentreOfRadius(const ArcBlock& b, V3 n, double tolerance, V3& centre) {
  const V3 start = Of(b.start);
  const V3 chord = InPlane(Of(b.end) - start, n);
  const double length = Length(chord);
  const double radius = std::fabs(b.radius);
  if (!(length > 0.0)) return false;  // ends that meet: a full circle has no R form
  const double half = length / 2;
  if (half - radius > tolerance) return false;
  const double height = std::sqrt(std::max(0.0, radius * radius - half * half));
  const V3 left = (1.0 / length) * Cross(n, chord);
  centre = start + 0.5 * chord + (b.radius >= 0 ? height : -height) * left;
  return true;
}

}  // namespace

ArcLimits ArcLimitsOf(const MachineConfig& config) {
  ArcLimits limits{};
  limits.tolerance = 0;
  for (int axis = 0; axis < 3; ++axis) {
    limits.countLength[axis] = 1.0 / std::fabs(double{AxisOf(config, axis).scale});
    limits.tolerance = std::max(limits.tolerance, kPlannerCounts * limits.countLength[axis]);
  }
  limits.cornerRadians = double{config.maxang} * kDegree;
  return limits;
}

bool ShapeArc(const ArcBlock& b, double tolerance, ArcShape& a) {
  const V3 n = Of(b.normal);
  const V3 start = Of(b.start), end = Of(b.end);
  V3 centre;
  if (!b.radiusForm) {
    centre = start + Of(b.offset);
  } else if (!CentreOfRadius(b, n, tolerance, centre)) {
    return false;
  }
  // Into the start's plane: a centre off it by more than the tolerance is no arc's centre.
  const double offPlane = Dot(centre - start, n);
  if (!(std::fabs(offPlane) <= tolerance)) return false;
  centre = centre - offPlane * n;
  const V3 toStart = start - centre;
  const V3 toEnd = InPlane(end - centre, n);
  a.startRadius = Length(toStart);
  a.endRadius = Length(toEnd);
  a.rise = Dot(end - start, n);
  if (!(a.startRadius > 0.0) || !(a.endRadius > 0.0) || !std::isfinite(a.rise)) return false;
  if (!(std::fabs(a.endRadius - a.startRadius) <= tolerance)) return false;
  const V3 u = (1.0 / a.startRadius) * toStart;
  const V3 v = Cross(n, u);
  double sweep = std::atan2(Dot(toEnd, v), Dot(toEnd, u));
  if (sweep < 0) sweep += kTwoPi;
  if (sweep < kMinSweep) sweep += kTwoPi;
  a.sweep = sweep;
  Store(centre, a.centre);
  Store(u, a.u);
  Store(v, a.v);
  Store(n, a.normal);
  return std::isfinite(a.sweep) && std::isfinite(a.endRadius);
}

void ArcPointAt(const ArcShape& a, double t, double out[3]) {
  const double angle = a.sweep * t;
  const double radius = a.startRadius + (a.endRadius - a.startRadius) * t;
  const V3 p = Of(a.centre) + (radius * std::cos(angle)) * Of(a.u) + (radius * std::sin(angle)) * Of(a.v) +
               (a.rise * t) * Of(a.normal);
  Store(p, out);
}

double NearestOnArc(const ArcShape& a, const double p[3], double& t) {
  const V3 d = Of(p) - Of(a.centre);
  double angle = std::atan2(Dot(d, Of(a.v)), Dot(d, Of(a.u)));
  if (angle < 0) angle += kTwoPi;
  if (angle <= a.sweep) {
    t = angle / a.sweep;
  } else {  // beyond the end: the nearer end by angle
    t = angle - a.sweep < kTwoPi - angle ? 1.0 : 0.0;
  }
  double point[3];
  ArcPointAt(a, t, point);
  return Length(Of(p) - Of(point));
}

ArcShape RestOfArc(const ArcShape& a, const double p[3], double t, const double end[3]) {
  const V3 n = Of(a.normal);
  const V3 from = Of(p);
  const V3 centre = Of(a.centre) + Dot(from - Of(a.centre), n) * n;
  ArcShape rest = a;
  const V3 toFrom = from - centre;
  rest.startRadius = Length(toFrom);
  const V3 u = rest.startRadius > 0 ? (1.0 / rest.startRadius) * toFrom : Of(a.u);
  Store(centre, rest.centre);
  Store(u, rest.u);
  Store(Cross(n, u), rest.v);
  // From p round to the end: the turn nearest what is left of the sweep at t, so that a
  // point just short of a full circle's start still has the whole circle before it.
  const V3 toEnd = InPlane(Of(end) - centre, n);
  const double angle = std::atan2(Dot(toEnd, Of(rest.v)), Dot(toEnd, u));
  const double left = (1.0 - t) * a.sweep;
  rest.sweep = angle + kTwoPi * std::round((left - angle) / kTwoPi);
  rest.rise = Dot(Of(end) - from, n);
  return rest;
}

bool FitsPlannerArc(const ArcShape& a, const ArcLimits& l) {
  int normalAxis = 0;
  for (int axis = 1; axis < 3; ++axis) {
    if (std::fabs(a.normal[axis]) > std::fabs(a.normal[normalAxis])) normalAxis = axis;
  }
  const double radius = std::min(a.startRadius, a.endRadius);
  const double rise = std::fabs(a.rise);
  // The planner refuses a unit normal shorter than its shortest length, and ends closer to
  // the centre; it keeps the start's plane and puts the end on at the last point.
  return l.tolerance < 1.0 && radius > l.tolerance * 1.001 && rise <= 0.5 * l.countLength[normalAxis] &&
         rise <= 0.5 * kPlannerPlaneCos * radius;
}

int ChordCount(const ArcShape& a, const ArcLimits& l) {
  double finest = 0;  // one count of the finer axis of the plane
  for (int axis = 0; axis < 3; ++axis) {
    if (std::fabs(a.normal[axis]) > 0.5) continue;
    if (finest == 0 || l.countLength[axis] < finest) finest = l.countLength[axis];
  }
  const double radius = std::max(a.startRadius, a.endRadius);
  // The sagitta of a chord over angle x is radius (1 - cos(x / 2)).
  const double sagitta = kChordCounts * finest;
  const double withinCount = sagitta < radius ? 2 * std::acos(1 - sagitta / radius) : kPi;
  // The planner tests the corner between two segments only when both are longer than its
  // shortest length: chords shorter than that, or turning within the tolerance, join.
  const double shortChord = kMargin * l.tolerance / 2;
  const double shortEnough = shortChord < radius ? 2 * std::asin(shortChord / radius) : kPi;
  const double angle = std::min(withinCount, std::max(kMargin * l.cornerRadians, shortEnough));
  const double chords = std::ceil(a.sweep / angle);
  if (!(chords <= kMaxChords)) return 0;
  return std::max(1, static_cast<int>(chords));
}
