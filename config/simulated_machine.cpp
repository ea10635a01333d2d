// Home switches of the simulated machine from the machine file's scales.
#include "config/simulated_machine.h"

void PlaceHomeSwitches(const MachineConfig& config, vekbus::SimConfig& sim) {
  for (int axis = 0; axis < 3; ++axis) {
    const AxisConfig a = AxisOf(config, axis);
    if (a.addr < 1 || a.addr > 4) continue;
    vekbus::SimAxisConfig& s = sim.axis[a.addr - 1];
    const bool countsDown = a.scale < 0;
    s.homeSwitchBelow = countsDown;
    s.homeSwitchCounts = countsDown ? -kSimHomeSwitchCounts : kSimHomeSwitchCounts;
  }
}
