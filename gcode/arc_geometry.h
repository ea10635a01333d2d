// Arc geometry of a G02/G03 block: its centre (given by I, J, K or found from R), the
// helix it climbs along the plane's normal, its sweep, and how it reaches the planner:
// as one arc segment, or as chords that stay within a fraction of a count of it.
//
//            v
//            ^     end (radius r1, risen by `rise` along n)
//            |    /
//            |   /  sweep, counter-clockwise about n
//            |  /
//     centre +-------> u (toward the start, radius r0)
//
// The centre lies in the start's plane; the radius runs from r0 to r1 evenly along the
// sweep (a spiral, when the program's ends differ slightly) and the height evenly from 0
// to `rise` (a helix). Pure arithmetic in double precision; no I/O.
#ifndef GCODE_ARC_GEOMETRY_H
#define GCODE_ARC_GEOMETRY_H

#include "config/machine_config.h"

// What a block says of its arc, in program coordinates.
struct ArcBlock {
  double start[3];
  double end[3];
  double normal[3];   // the plane's unit normal, negated for clockwise: the arc runs
                      // counter-clockwise about it
  bool radiusForm;    // R given, else the centre offsets
  double offset[3];   // I, J, K: centre minus start
  double radius;      // R; negative for more than half a circle
};

struct ArcShape {
  double centre[3];   // in the start's plane
  double u[3], v[3];  // unit vectors of the plane: u toward the start, v = normal x u
  double normal[3];
  double startRadius, endRadius;
  double sweep;       // radians, more than 0; a full turn when the ends meet within 0.001
  double rise;        // end's height above the start along the normal
};

// What the machine allows an arc, from its configuration.
struct ArcLimits {
  double tolerance;       // start and end radius agree within this: the planner's shortest
                          // meaningful length, 40 counts of the coarsest axis
  double countLength[3];  // one count of each axis, length units
  double cornerRadians;   // segments join when they turn by no more than this
};

ArcLimits ArcLimitsOf(const MachineConfig& config);

// The arc's shape; false when the arc is inconsistent: no centre form and no radius, an R
// too small for the chord between the ends (beyond the tolerance) or with ends that meet,
// a centre off the start's plane or at a radius from the start or end differing by more
// than the tolerance, a radius of 0, or values that are not finite.
bool ShapeArc(const ArcBlock& block, double tolerance, ArcShape& shape);

// The point at fraction t (0 start, 1 end) of the arc.
void ArcPointAt(const ArcShape& shape, double t, double out[3]);

// The arc's point nearest p by its angle about the centre (p beyond either end: that end):
// its fraction t of the arc (0 start, 1 end), and its distance from p.
double NearestOnArc(const ArcShape& shape, const double p[3], double& t);

// The rest of the arc from p, taken to stand at fraction t of it: about the same centre
// (moved along the normal into p's plane), from p's radius to the end's radius, round to
// `end` (the turn nearest what is left of the sweep at t; less than none when p has passed
// the end) and up the rest of the rise.
ArcShape RestOfArc(const ArcShape& shape, const double p[3], double t, const double end[3]);

// True when the planner can take the arc as one arc segment: it lies in its plane (its
// end within half a count of the start's plane) and both radii are above the planner's
// shortest meaningful length.
bool FitsPlannerArc(const ArcShape& shape, const ArcLimits& limits);

// Chords enough to stay within half a count of the arc, and short enough or turning little
// enough that the planner joins them into one path; 0 when the arc would need more than
// kMaxChords (no such arc fits a machine's travel).
inline constexpr int kMaxChords = 1 << 20;
int ChordCount(const ArcShape& shape, const ArcLimits& limits);

#endif
