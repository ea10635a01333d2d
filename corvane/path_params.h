// Path parameters: path rate, buffer depth, controller addresses, scales, feed,
// acceleration, origin and corner tolerance, with their unit conversions.
//
// Time inside the planner is counted in path ticks (1 / pathFreq s). Only 30, 60 and 120
// points per second are meaningful rates; any other rate converts feed and acceleration
// as 30 does, while the rate itself is still passed to the controllers.
#ifndef CORVANE_PATH_PARAMS_H
#define CORVANE_PATH_PARAMS_H

#include <cstdint>

#include "corvane/vector_math.h"

namespace corvane {

struct PathParams {
  int32_t pathFreq = 30;   // path points per second
  int32_t bufSize = 0;     // points kept queued in X's path buffer
  uint8_t xAddr = 1, yAddr = 2, zAddr = 3;  // zAddr 0: two-axis path (X and Y)
  uint8_t groupAddr = 255, leaderAddr = 0;  // given to ServoStartPathMode
  float xScale = 0, yScale = 0, zScale = 0;  // encoder counts per length unit
  float minLength = 0;     // 40 counts on the coarsest path axis, length units
  float feedPerTick = 0;   // length units per path tick
  float accelPerTick = 0;  // length units per path tick^2
  Vector3 origin = {0, 0, 0};  // machine coordinates of program zero, length units
  float cosTolerance = 0.99863f;  // segments join when cos(turn angle) >= this (3 degrees)
};

constexpr uint8_t kPathRateIoBit = 0x40;     // I/O control bit selecting the 120/s rate
constexpr uint8_t kRequiredStatItems = 0xC9; // status items AddPathPoints reads
constexpr uint8_t kFixedIoCtrl120 = 0x4C;    // I/O control bytes of the older set-up call
constexpr uint8_t kFixedIoCtrlOther = 0x0C;

// The path axes in the order X, Y, Z (Z only when zAddr is not 0); returns their number.
inline int PathAxes(const PathParams& p, uint8_t addr[3]) {
  addr[0] = p.xAddr;
  addr[1] = p.yAddr;
  addr[2] = p.zAddr;
  return p.zAddr != 0 ? 3 : 2;
}

// Rate used to convert feed and acceleration: 60 or 120 as given, 30 for anything else.
int ConversionRate(int32_t pathFreq);

// Stores rate, depth and addresses (low byte of each).
void StoreRateAndAddresses(PathParams* p, int32_t pathFreq, int32_t bufSize, int32_t xAddr,
                           int32_t yAddr, int32_t zAddr, int32_t groupAddr, int32_t leaderAddr);
// Checks the scales (|scale| >= 1 on every path axis); on success stores them, minLength
// and accelPerTick and returns 0, otherwise returns -2 and changes nothing.
int StoreScalesAndAccel(PathParams* p, float xScale, float yScale, float zScale, float accel);
// Sets/clears the 120/s bit of an I/O control byte read from a controller.
uint8_t IoCtrlForRate(uint8_t ioCtrlRead, int32_t pathFreq);

void SetFeedPerSecond(PathParams* p, float feed);
void SetOriginPoint(PathParams* p, Vector3 origin);
void SetToleranceDegrees(PathParams* p, float maxAngle);

}  // namespace corvane

#endif
