// Path parameters and their unit conversions.
#include "corvane/path_params.h"

#include <cmath>

namespace corvane {

int ConversionRate(int32_t pathFreq) {
  return (pathFreq == 60 || pathFreq == 120) ? pathFreq : 30;
}

// Runs before the scale and feed conversions, which read pathFreq and zAddr from here. feedPerTick
// is not recomputed, so the feed has to be set again after a rate change.
void StoreRateAndAddresses(PathParams* p, int32_t pathFreq, int32_t bufSize, int32_t xAddr,
                           int32_t yAddr, int32_t zAddr, int32_t groupAddr,
                           int32_t leaderAddr) {
  p->pathFreq = pathFreq;
  p->bufSize = bufSize;
  p->xAddr = static_cast<uint8_t>(xAddr);
  p->yAddr = static_cast<uint8_t>(yAddr);
  // Only the low byte counts: 256 becomes 0, which selects a two-axis path.
  p->zAddr = static_cast<uint8_t>(zAddr);
  p->groupAddr = static_cast<uint8_t>(groupAddr);
  p->leaderAddr = static_cast<uint8_t>(leaderAddr);
}

int StoreScalesAndAccel(PathParams* p, float xScale, float yScale, float zScale, float accel) {
  const bool hasZ = p->zAddr != 0;
  // Written as "must hold" so that a NaN scale is refused too.
  if (!(std::fabs(xScale) >= 1.0f) || !(std::fabs(yScale) >= 1.0f) ||
      (hasZ && !(std::fabs(zScale) >= 1.0f)))
    return -2;
  p->xScale = xScale;
  p->yScale = yScale;
  p->zScale = zScale;

  // The coarsest axis gives the longest 40 counts: scales 400, 400 and -100 give 0.1, 0.1 and 0.4,
  // so minLength is 0.4.
  double minLength = std::fabs(40.0 / xScale);
  minLength = std::fmax(minLength, std::fabs(40.0 / yScale));
  if (hasZ) minLength = std::fmax(minLength, std::fabs(40.0 / zScale));
  p->minLength = static_cast<float>(minLength);

  const double perTick = 1.0 / ConversionRate(p->pathFreq);
  // Per second^2 to per tick^2 divides by the rate twice: 90 at 30 points per second becomes 0.1.
  p->accelPerTick = static_cast<float>(accel * perTick * perTick);
  return 0;
}

uint8_t IoCtrlForRate(uint8_t ioCtrlRead, int32_t pathFreq) {
  return pathFreq == 120 ? uint8_t(ioCtrlRead | kPathRateIoBit)
                         : uint8_t(ioCtrlRead & ~kPathRateIoBit);
}

void SetFeedPerSecond(PathParams* p, float feed) {
  p->feedPerTick = static_cast<float>(feed * (1.0 / ConversionRate(p->pathFreq)));
}

void SetOriginPoint(PathParams* p, Vector3 origin) { p->origin = origin; }

void SetToleranceDegrees(PathParams* p, float maxAngle) {
  // Degrees to radians, then the cosine, so a wider tolerance stores a smaller number.
  p->cosTolerance = static_cast<float>(std::cos(maxAngle * 0.017453));
}

}  // namespace corvane
