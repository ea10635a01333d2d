// A controller node on the simulated plant, and the clock that runs it: the simulated
// controllers of "SIM" (in process) and of the device emulator (behind a serial line). The
// firmware image for the emulated board runs the same node and plant from its servo timer.
//
// An axis whose servo is off, or that holds with the plant on its command, is at rest: a
// tick would change nothing of it but the servo loop's drive, which the simulated plant
// does not use. run() ticks only the axes not at rest, and once all are, only counts the
// ticks. (The enable input is always on here unless a test switches it off; then every
// tick runs.)
#ifndef CONTROLLER_SIM_PLANT_SIM_NODE_H
#define CONTROLLER_SIM_PLANT_SIM_NODE_H

#include <stdint.h>

#include "controller/core/node.h"
#include "controller/sim_plant/sim_plant.h"

namespace ctl {

class SimNode {
 public:
  // config.axes axes from setup[0 .. axes - 1]; config.instantMoves makes the plant instant too.
  void begin(const NodeConfig& config, const SimAxisSetup* setup);

  Node& node() { return node_; }
  const Node& node() const { return node_; }
  SimPlant& plant() { return plant_; }
  const SimPlant& plant() const { return plant_; }

  // n servo ticks of every axis.
  void run(uint64_t n);

  // No tick would change what axis i does or shows.
  bool atRest(int i) const {
    const Axis& a = node_.axis(i);
    return plant_.enableInput() && (!a.servoOn() || (a.resting() && a.actualRaw() == a.commandedRaw()));
  }
  bool atRest() const;

 private:
  uint8_t moving() const;  // the axes not at rest, bit i for axis i

  SimPlant plant_;
  Node node_;
};

}  // namespace ctl

#endif
