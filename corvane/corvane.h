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
CORVANE_API float InitPath(void);
CORVANE_API int   AddPathPoints(void);

#ifdef __cplusplus
}
#endif

#endif
