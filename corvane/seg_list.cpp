// Segment list: admission of lines and arcs, tangents, arc frames and line sampling.
#include "corvane/seg_list.h"

#include <cmath>

namespace corvane {

namespace {

// Starts slot `count`: its start is the path's present end (seg[0].start for the first).
Segment& OpenSlot(SegList* list, int32_t kind, Vector3 end) {
  Segment& s = list->seg[list->count];
  s.kind = kind;
  s.end = end;
  if (list->count > 0) s.start = list->seg[list->count - 1].end;
  return s;
}

// True when the previous segment's end tangent and `startTangent` turn by more than the
// tolerance. An undefined end tangent never refuses.
bool TurnsTooSharply(const SegList& list, const PathParams& params,
                     const Vector3& startTangent) {
  Vector3 endTangent;
  if (GetSegTangent(list.seg[list.count - 1], kAtEnd, params.minLength, &endTangent) != 0)
    return false;
  return VecDot(startTangent, endTangent) < params.cosTolerance;
}

int Admit(SegList* list) { return list->count++; }

}  // namespace

void ClearSegList(SegList* list, Vector3 start) {
  list->count = 0;
  list->seg[0].start = start;
}

int AddLineSeg(SegList* list, const PathParams& params, Vector3 end) {
  if (list->count >= kMaxSegments) return kSegFull;
  Segment& s = OpenSlot(list, kLine, end);
  Vector3 direction = VecSub(s.end, s.start);
  s.length = VecNormalize(&direction);
  if (s.length > params.minLength && list->count > 0 &&
      TurnsTooSharply(*list, params, direction))
    return kSegCorner;
  return Admit(list);
}

int AddArcSeg(SegList* list, const PathParams& params, Vector3 end, Vector3 center,
              Vector3 normal) {
  if (list->count >= kMaxSegments) return kSegFull;
  Segment& s = OpenSlot(list, kArc, end);
  s.center = center;
  s.normal = normal;
  // Conditions are written as what must hold, so NaN data is refused as well. A zero
  // normal or a start on the centre would leave the arc without a frame; they are refused
  // even when minLength is still 0 (no scales set).
  const float normalLength = VecNormalize(&s.normal);
  if (!(normalLength >= params.minLength) || normalLength == 0.0f) return kSegBadArc;

  Vector3 endRadius = VecSub(s.end, s.center);
  s.radius = VecNormalize(&endRadius);
  if (!(s.radius >= params.minLength)) return kSegBadArc;
  if (!(std::fabs(VecDot(endRadius, s.normal)) <= kMaxPlaneCos)) return kSegBadArc;

  Vector3 startRadius = VecSub(s.start, s.center);
  const float startRadiusLength = VecNormalize(&startRadius);
  if (startRadiusLength == 0.0f) return kSegBadArc;
  if (!(std::fabs(double(s.radius) - startRadiusLength) <= params.minLength))
    return kSegBadArc;
  if (!(std::fabs(VecDot(startRadius, s.normal)) <= kMaxPlaneCos)) return kSegBadArc;

  if (list->count > 0) {
    Vector3 startTangent;
    if (GetSegTangent(s, kAtStart, params.minLength, &startTangent) == 0 &&
        TurnsTooSharply(*list, params, startTangent))
      return kSegCorner;
  }
  ArcFrame scratch;
  SetupArcFrame(&s, &scratch);
  return Admit(list);
}

int GetSegTangent(const Segment& seg, TangentEnd which, float minLength, Vector3* tangent) {
  if (seg.kind != kArc) {
    Vector3 d = VecSub(seg.end, seg.start);
    if (VecNormalize(&d) < minLength) return -1;
    *tangent = d;
    return 0;
  }
  Vector3 r = VecSub(which == kAtStart ? seg.start : seg.end, seg.center);
  if (VecNormalize(&r) < minLength) return -1;
  VecCross(seg.normal, r, tangent);
  return 0;
}

void SetupArcFrame(Segment* seg, ArcFrame* f) {
  if (seg->kind != kArc) return;
  f->center = seg->center;
  f->u = VecSub(seg->start, seg->center);
  seg->radius = VecNormalize(&f->u);
  const double d = VecDot(f->u, seg->normal);
  f->w = {static_cast<float>(seg->normal.x - d * f->u.x),
          static_cast<float>(seg->normal.y - d * f->u.y),
          static_cast<float>(seg->normal.z - d * f->u.z)};
  VecNormalize(&f->w);
  VecCross(f->w, f->u, &f->v);

  const Vector3 q = VecSub(seg->end, seg->center);
  float theta = static_cast<float>(std::atan2(VecDot(q, f->v), VecDot(q, f->u)));
  if (theta < 0) theta = static_cast<float>(theta + kFullTurn);
  if (std::fabs(theta) < kMinSweep) theta = static_cast<float>(kFullTurn - theta);
  seg->length = static_cast<float>(std::fabs(double(seg->radius) * theta));
}

Vector3 GetLinePoint(const Segment& seg, float s) {
  // A zero-length line has no direction; its only point is its start.
  const double ratio = seg.length != 0.0f ? static_cast<float>(double(s) / seg.length) : 0.0f;
  return {static_cast<float>(seg.start.x + (double(seg.end.x) - seg.start.x) * ratio),
          static_cast<float>(seg.start.y + (double(seg.end.y) - seg.start.y) * ratio),
          static_cast<float>(seg.start.z + (double(seg.end.z) - seg.start.z) * ratio)};
}

}  // namespace corvane
