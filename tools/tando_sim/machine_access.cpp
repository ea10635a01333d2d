// The simulated machine's own views, or the library's last replies on a serial port.
#include "tools/tando_sim/machine_access.h"

#include <algorithm>
#include <thread>

#include "vekbus/vekbus.h"

void MachineAccess::start() { start_ = std::chrono::steady_clock::now(); }

double MachineAccess::time() {
  if (!port_) return vekbus::SimTime();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void MachineAccess::runUntil(double t) {
  // A time already reached returns at once, so a late caller on the wall clock does not wait and
  // catches up.
  const double left = t - time();
  if (left <= 0) return;
  if (port_) std::this_thread::sleep_for(std::chrono::duration<double>(left));
  else vekbus::SimAdvance(left);
}

bool MachineAccess::axis(uint8_t addr, vekbus::AxisView* out) {
  if (!port_) return vekbus::SimGetAxis(addr, out);
  vekbus::AxisView v{};
  v.actual = ServoGetPos(addr);
  v.perror = ServoGetPError(addr);
  // The commanded position is rebuilt from the two replies: actual 1000 with error 5 gives 1005.
  v.commanded = v.actual + v.perror;
  v.stat = VekGetStat(addr);
  v.aux = ServoGetAux(addr);
  v.stopCtrl = ServoGetStopCtrl(addr);
  v.ioCtrl = ServoGetIoCtrl(addr);
  v.pathPoints = ServoGetNPoints(addr);
  Extent& e = extents_[addr];
  // The first sample sets both ends. Starting from the zeros in Extent, an axis first seen at 5000
  // would report 0 to 5000.
  if (!e.seen) e = {true, v.actual, v.actual};
  e.min = std::min(e.min, v.actual);
  e.max = std::max(e.max, v.actual);
  v.minActual = e.min;
  v.maxActual = e.max;
  *out = v;
  return true;
}

void MachineAccess::resetExtents() {
  if (!port_) return vekbus::SimResetExtents();
  // Clearing seen makes the next axis() call start the extents afresh from the position it reads.
  for (Extent& e : extents_) e = Extent{};
}
