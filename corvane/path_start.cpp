// Path mode start, confirmed on every path axis (see path_start.h).
#include "corvane/path_start.h"

#include "vekbus/vekbus.h"

namespace corvane {

namespace {

enum class AxisStart { kStarted, kWaiting, kCannot };

// From the axis's reply to a no-op sent after the start: running the path, or with its
// points all run already (a path shorter than the poll); points still waiting and no path
// mode mean the start did not reach it.
AxisStart StartOf(uint8_t addr) {
  if ((ServoGetAux(addr) & VEK_AUX_PATH_MODE) || ServoGetNPoints(addr) == 0) return AxisStart::kStarted;
  const bool startable = (ServoGetAux(addr) & VEK_AUX_SERVO_ON) && !(VekGetStat(addr) & VEK_STAT_WATCHDOG);
  return startable ? AxisStart::kWaiting : AxisStart::kCannot;
}

// Stops the axes that started and empties every path buffer, so nothing of this path can
// run on some axes without the others.
void StopPathAxes(const uint8_t* addr, int axes) {
  for (int i = 0; i < axes; ++i) ServoInitPath(addr[i]);
}

}  // namespace

StartResult StartPathConfirmed(const PathParams& p) {
  uint8_t addr[3];
  const int axes = PathAxes(p, addr);
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (!ServoStartPathMode(p.groupAddr, p.leaderAddr)) return StartResult::kCommFail;
    int started = 0, cannot = 0;
    for (int i = 0; i < axes; ++i) {
      if (!VekNoOp(addr[i])) return StartResult::kCommFail;
      const AxisStart s = StartOf(addr[i]);
      started += s == AxisStart::kStarted;
      cannot += s == AxisStart::kCannot;
    }
    if (started == axes) return StartResult::kConfirmed;
    if (started > 0 || cannot > 0) {
      StopPathAxes(addr, axes);
      return cannot > 0 ? StartResult::kAxisStopped : StartResult::kNotHeard;
    }
  }
  StopPathAxes(addr, axes);  // so that no later start runs what waits
  return StartResult::kNotHeard;
}

bool PathAxesRunning(const PathParams& p) {
  uint8_t addr[3];
  const int axes = PathAxes(p, addr);
  for (int i = 0; i < axes; ++i) {
    if (!(ServoGetAux(addr[i]) & VEK_AUX_PATH_MODE)) return false;
  }
  return true;
}

}  // namespace corvane
