// The simulated controller's clock.
#include "controller/sim_plant/sim_node.h"

namespace ctl {

void SimNode::begin(const NodeConfig& config, const SimAxisSetup* setup) {
  plant_.begin(setup, config.axes, config.instantMoves);
  node_.begin(config, plant_);
}

bool SimNode::atRest() const {
  for (int i = 0; i < node_.axes(); ++i) {
    if (!atRest(i)) return false;
  }
  return true;
}

// The node counts its ticks in 32 bits, modulo 2^32 as its watchdog reads them.
void SimNode::run(uint64_t n) {
  for (; n > 0 && !atRest(); --n) node_.tick();
  node_.skip(static_cast<uint32_t>(n));
}

}  // namespace ctl
