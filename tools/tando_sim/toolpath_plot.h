// Draws the toolpath into a PNG file (Qt Gui); used by the plot program only.
#ifndef TOOLS_TANDO_SIM_TOOLPATH_PLOT_H
#define TOOLS_TANDO_SIM_TOOLPATH_PLOT_H

#include <string>

#include "tools/tando_sim/toolpath.h"

// Top (XY) and front (XZ) views side by side. False, with the reason, when the file
// cannot be written.
bool DrawToolpathPng(const Toolpath& path, const char* pngPath, std::string& error);

#endif
