// The library's C interface: ten exports over the one planner of the process.
//
// The library is single-threaded by contract: every export must be called from one
// thread at a time (the console calls them from its user-interface thread only), so the
// planner below needs no locking.
#include "corvane/corvane.h"

#include "corvane/path_setup.h"
#include "corvane/path_stream.h"
#include "corvane/planner.h"

namespace {
// Parameters, segment list and generator state, alive as long as the library is loaded.
corvane::Planner g_planner;
}  // namespace

extern "C" {

int SetPathParams2(int32_t pathFreq, int32_t bufSize, int32_t xAddr, int32_t yAddr,
                   int32_t zAddr, int32_t groupAddr, int32_t leaderAddr, float xScale,
                   float yScale, float zScale, float accel) {
  return corvane::SetPathParams(&g_planner.params,
                                {pathFreq, bufSize, xAddr, yAddr, zAddr, groupAddr,
                                 leaderAddr, xScale, yScale, zScale, accel},
                                corvane::IoCtrlWrite::kReadModifyWrite);
}

int SetPathParams(int32_t pathFreq, int32_t bufSize, int32_t xAddr, int32_t yAddr,
                  int32_t zAddr, int32_t groupAddr, int32_t leaderAddr, float xScale,
                  float yScale, float zScale, float accel) {
  return corvane::SetPathParams(&g_planner.params,
                                {pathFreq, bufSize, xAddr, yAddr, zAddr, groupAddr,
                                 leaderAddr, xScale, yScale, zScale, accel},
                                corvane::IoCtrlWrite::kFixedBytes);
}

void SetFeedrate(float feed) { corvane::SetFeedPerSecond(&g_planner.params, feed); }

void SetOrigin(float x, float y, float z) {
  corvane::SetOriginPoint(&g_planner.params, {x, y, z});
}

void SetTangentTolerance(float maxAngle) {
  corvane::SetToleranceDegrees(&g_planner.params, maxAngle);
}

void ClearSegList(float x, float y, float z) { corvane::ClearSegList(&g_planner.list, {x, y, z}); }

int AddLineSeg(float x, float y, float z) {
  return corvane::AddLineSeg(&g_planner.list, g_planner.params, {x, y, z});
}

int AddArcSeg(float ex, float ey, float ez, float cx, float cy, float cz, float nx, float ny,
              float nz) {
  return corvane::AddArcSeg(&g_planner.list, g_planner.params, {ex, ey, ez}, {cx, cy, cz},
                            {nx, ny, nz});
}

float InitPath(void) { return corvane::InitPath(&g_planner); }

int AddPathPoints(void) { return corvane::AddPathPoints(&g_planner); }

}  // extern "C"
