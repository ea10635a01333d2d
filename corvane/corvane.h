// Path planner: joins tangent lines and arcs into one continuous path, samples it with a
// trapezoidal speed profile at the path frequency and streams the points into the servo
// controllers' path buffers. One planner per process.
//
// Units: coordinates in length units relative to the program origin; scales in encoder
// counts per length unit; feed in length units per second; acceleration in length units
// per second^2; tolerance in degrees. Addresses travel as 32-bit integers, low byte used.
#ifndef CORVANE_CORVANE_H
#define CORVANE_CORVANE_H

#include <stdint.h>

#if defined(CORVANE_BUILD)
#define CORVANE_API __attribute__((visibility("default")))
#else
#define CORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

CORVANE_API int   SetPathParams2(int32_t pathFreq, int32_t bufSize, int32_t xAddr, int32_t yAddr,
                                 int32_t zAddr, int32_t groupAddr, int32_t leaderAddr,
                                 float xScale, float yScale, float zScale, float accel);
CORVANE_API int   SetPathParams(int32_t pathFreq, int32_t bufSize, int32_t xAddr, int32_t yAddr,
                                int32_t zAddr, int32_t groupAddr, int32_t leaderAddr,
                                float xScale, float yScale, float zScale, float accel);
CORVANE_API void  SetFeedrate(float feed);
CORVANE_API void  SetOrigin(float x, float y, float z);
CORVANE_API void  SetTangentTolerance(float maxAngle);
CORVANE_API void  ClearSegList(float x, float y, float z);
CORVANE_API int   AddLineSeg(float x, float y, float z);
CORVANE_API int   AddArcSeg(float ex, float ey, float ez, float cx, float cy, float cz,
                            float nx, float ny, float nz);
// Resets the generator and releases each path axis's stop (the first AddPathPoints empties
// the path buffers); the path length, or 0.0 when a controller refused the stop.
CORVANE_API float InitPath(void);
// One tick of streaming, within 45 % of the supervisor's tick on the line (more only when
// a buffer could otherwise run dry); every path axis answers in it, a held path at rest
// included. The current segment (0 or more) while points remain; -1 once the final point
// is queued on every path axis; -2 a controller did not answer, or the start did not reach
// every path axis (each start is confirmed on every path axis and repeated while none took
// it; one that reached only some is stopped on all); -3 a path axis left the path before
// its end (its buffer ran dry, or it could not start: servo off, a watchdog stop). After
// -2 and -3 nothing of the path runs on some axes alone.
CORVANE_API int   AddPathPoints(void);

#ifdef __cplusplus
}
#endif

#endif
