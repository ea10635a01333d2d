// The simulated machine that a machine file describes: the controllers at the file's
// addresses, each home switch on its axis's positive machine side. Shared by every place
// that sets the simulated machine up from "tando.ini" (tando-sim, the device emulator, tests).
#ifndef CONFIG_SIMULATED_MACHINE_H
#define CONFIG_SIMULATED_MACHINE_H

#include "config/machine_config.h"
#include "vekbus/sim.h"

// Distance of the home switch from count 0 of the power-on counter.
constexpr int32_t kSimHomeSwitchCounts = 1000;

// Puts the home switch of each of the three axes kSimHomeSwitchCounts from count 0 in its
// positive machine direction: on above +1000 for a positive scale, below -1000 for a
// negative one (the plus jog counts down there). Axes at addresses outside 1..4 are skipped.
void PlaceHomeSwitches(const MachineConfig& config, vekbus::SimConfig& sim);

#endif
