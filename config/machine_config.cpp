/*
 * Picks one axis's settings out of the machine description by index.
 */
#include "config/machine_config.h"

// The result's gain pointer refers into config, so config must outlive it.
AxisConfig AxisOf(const MachineConfig& config, int axis) {
  switch (axis) {
    case AxisX:
      return {config.xaxis, config.xscale, config.xaccel, config.xmaxvel, config.xmin,
              config.xmax, &config.xgain, config.xpadv, config.xpoff, config.xiotype};
    case AxisY:
      return {config.yaxis, config.yscale, config.yaccel, config.ymaxvel, config.ymin,
              config.ymax, &config.ygain, config.ypadv, config.ypoff, config.yiotype};
    // Any index but 0 and 1 gives Z.
    default:
      return {config.zaxis, config.zscale, config.zaccel, config.zmaxvel, config.zmin,
              config.zmax, &config.zgain, config.zpadv, config.zpoff, config.ziotype};
  }
}
