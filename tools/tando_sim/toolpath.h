// The path the machine actually followed, sampled between supervisor ticks, for the plot.
#ifndef TOOLS_TANDO_SIM_TOOLPATH_H
#define TOOLS_TANDO_SIM_TOOLPATH_H

#include <cstdint>
#include <vector>

// What the console was doing when a sample was taken (its motionState).
enum class MoveKind : uint8_t { Other, Rapid, Feed };

struct ToolpathSample {
  float machine[3];  // X, Y, Z, machine coordinates
  MoveKind kind;
};

struct Toolpath {
  std::vector<ToolpathSample> samples;
  double limitMin[3] = {0, 0, 0}, limitMax[3] = {0, 0, 0};  // travel limits
};

#endif
