// A controller node on the simulated plant, and the clock that runs it: the simulated
// controllers of "SIM" (in process) and of the device emulator (behind a serial line). The
// firmware image for the emulated board runs the same node and plant from its servo timer.
//
// Ticks in which nothing can change pass at once: while every axis has its servo off, or
// holds with the plant on its command, run() only counts them.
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
    return !a.servoOn() || (a.resting() && a.actualRaw() == a.commandedRaw());
  }
  bool atRest() const;

 private:
  SimPlant plant_;
  Node node_;
};

}  // namespace ctl

#endif
