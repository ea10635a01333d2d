// Path parameter set-up on the controllers.
#include "corvane/path_setup.h"

#include "vekbus/vekbus.h"

namespace corvane {

namespace {

void WritePathRate(const PathParams& p, IoCtrlWrite style) {
  uint8_t addr[3];
  const int axes = PathAxes(p, addr);
  for (int i = 0; i < axes; ++i) {
    // Read-modify-write costs a read per axis but keeps the other bits; the fixed bytes replace
    // all eight.
    const uint8_t io = style == IoCtrlWrite::kReadModifyWrite
                           ? IoCtrlForRate(ServoGetIoCtrl(addr[i]), p.pathFreq)
                           : (p.pathFreq == 120 ? kFixedIoCtrl120 : kFixedIoCtrlOther);
    ServoSetIoCtrl(addr[i], io);  // result ignored
  }
}

bool StatusItemsDefined(const PathParams& p) {
  uint8_t addr[3];
  const int axes = PathAxes(p, addr);
  for (int i = 0; i < axes; ++i) {
    // Every required bit must be present: 0xC1 fails because 0x08 is missing.
    if ((VekGetStatItems(addr[i]) & kRequiredStatItems) != kRequiredStatItems) return false;
  }
  return true;
}

}  // namespace

int SetPathParams(PathParams* params, const PathParamArgs& a, IoCtrlWrite style) {
  // Comes first because the steps below take the rate and the axis list from params.
  StoreRateAndAddresses(params, a.pathFreq, a.bufSize, a.xAddr, a.yAddr, a.zAddr,
                        a.groupAddr, a.leaderAddr);
  WritePathRate(*params, style);
  // A refused scale returns before the status check, leaving the earlier scales, minLength and
  // accelPerTick in place beside the new rate.
  if (StoreScalesAndAccel(params, a.xScale, a.yScale, a.zScale, a.accel) != 0) return -2;
  if (!StatusItemsDefined(*params)) {
    ErrorMsgBox("Required status items have not been set");
    return -1;
  }
  return 0;
}

}  // namespace corvane
