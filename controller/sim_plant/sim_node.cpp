// The simulated controller's clock.
#include "controller/sim_plant/sim_node.h"

namespace ctl {

void SimNode::begin(const NodeConfig& config, const SimAxisSetup* setup) {
  plant_.begin(setup, config.axes, config.instantMoves);
  node_.begin(config, plant_);
}

bool SimNode::atRest() const { return moving() == 0; }

uint8_t SimNode::moving() const {
  uint8_t axes = 0;
  for (int i = 0; i < node_.axes(); ++i) {
    if (!atRest(i)) axes = static_cast<uint8_t>(axes | 1u << i);
  }
  return axes;
}

// The node counts its ticks in 32 bits, modulo 2^32 as its watchdog reads them.
void SimNode::run(uint64_t n) {
  for (; n > 0; --n) {
    const uint8_t axes = moving();
    if (axes == 0) break;
    node_.tick(axes);
  }
  node_.skip(static_cast<uint32_t>(n));
}

}  // namespace ctl
