// tando-sim's side of the toolpath picture: the plot program (tando-sim-plot, beside
// tando-sim in the build, in the private library folder once installed) draws it.
#ifndef TOOLS_TANDO_SIM_PLOT_LINK_H
#define TOOLS_TANDO_SIM_PLOT_LINK_H

#include <string>

#include "tools/tando_sim/toolpath.h"

// Top (XY) and front (XZ) views side by side, as a PNG file. False, with the reason.
bool PlotToolpath(const Toolpath& path, const std::string& pngPath, std::string& error);

#endif
