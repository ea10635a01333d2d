// Segment list: one continuous path of lines and arcs, each segment starting where the
// one before it ends, joined only where the path turns by no more than the tangent
// tolerance. Fixed storage of 1000 segments; nothing is allocated.
//
// Coordinates are length units relative to the program origin. Only seg[0 .. count-1]
// is meaningful; a refused add may leave dead data in seg[count].
#ifndef CORVANE_SEG_LIST_H
#define CORVANE_SEG_LIST_H

#include <cstdint>

#include "corvane/path_params.h"
#include "corvane/vector_math.h"

namespace corvane {

enum SegKind : int32_t { kLine = 0, kArc = 1 };

struct Segment {
  int32_t kind;    // kLine or kArc
  Vector3 start;   // copy of the previous segment's end (or the ClearSegList point)
  Vector3 end;
  Vector3 center;  // arc only
  Vector3 normal;  // arc only: unit axis, the arc runs counter-clockwise about it
  float length;    // line: |end - start|; arc: radius x swept angle
  float radius;    // arc only: |start - center|
};

constexpr int kMaxSegments = 1000;

struct SegList {
  Segment seg[kMaxSegments];
  int32_t count = 0;  // segments in use: seg[0 .. count-1]
};

// Result codes of the add calls (a non-negative result is the new segment's index).
constexpr int kSegCorner = -1;   // turns more than the tolerance at the joint; not added
constexpr int kSegFull = -2;     // 1000 segments already
constexpr int kSegBadArc = -3;   // inconsistent arc data

// Full turn and the angle below which an arc's end is taken to coincide with its start.
constexpr double kFullTurn = 6.28319;
constexpr double kMinSweep = 0.001;
// Largest |cos| between a radius vector and the arc normal: "in the arc's plane".
constexpr double kMaxPlaneCos = 0.001;

enum TangentEnd { kAtStart = 1, kAtEnd = 2 };

void ClearSegList(SegList* list, Vector3 start);

// Appends a line to `end`. Lines not longer than minLength, and lines after a segment
// without a defined end tangent, are accepted without the corner test.
int AddLineSeg(SegList* list, const PathParams& params, Vector3 end);

// Appends an arc to `end` about `center`, counter-clockwise about `normal`. Refused as
// inconsistent (-3): a normal shorter than minLength or zero, an end radius below
// minLength, a start on the centre, start and end radii differing by more than
// minLength, or a radius vector off the arc's plane by more than 0.001 in cosine.
int AddArcSeg(SegList* list, const PathParams& params, Vector3 end, Vector3 center,
              Vector3 normal);

// Unit tangent at the start or end of a segment; -1 when the defining distance (line
// length, arc radius at that end) is below minLength, else 0.
int GetSegTangent(const Segment& seg, TangentEnd which, float minLength, Vector3* tangent);

// Arcs: fills the frame and sets the segment's radius (start radius) and length. Lines:
// does nothing.
void SetupArcFrame(Segment* seg, ArcFrame* frame);

// Point at distance s from a line's start (its start for a zero-length line).
Vector3 GetLinePoint(const Segment& seg, float s);

}  // namespace corvane

#endif
