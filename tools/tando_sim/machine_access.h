// Where tando-sim's machine stands and what time it is there: the simulated machine in
// virtual time, or the controllers on a serial port on the wall clock, seen through the
// replies that the console's own commands bring back (their extents as sampled per tick).
#ifndef TOOLS_TANDO_SIM_MACHINE_ACCESS_H
#define TOOLS_TANDO_SIM_MACHINE_ACCESS_H

#include <chrono>
#include <cstdint>

#include "vekbus/sim.h"

class MachineAccess {
 public:
  void usePort() { port_ = true; }
  bool onPort() const { return port_; }

  void start();                 // time 0: the network has just been opened
  double time();                // seconds
  void runUntil(double t);      // virtual: the machine runs; wall clock: sleeps
  // Position and state of one controller; false when there is none.
  bool axis(uint8_t addr, vekbus::AxisView* out);
  void resetExtents();

 private:
  struct Extent {
    bool seen = false;
    int32_t min = 0, max = 0;
  };

  bool port_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  Extent extents_[256];
};

#endif
