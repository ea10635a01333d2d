// The toolpath as tando-sim hands it to its plot program through a pipe: a header (a tag,
// the sample count, the travel limits), then each sample's X, Y, Z and move kind. Both
// ends are built together, so the numbers travel in the machine's own byte order.
#ifndef TOOLS_TANDO_SIM_TOOLPATH_STREAM_H
#define TOOLS_TANDO_SIM_TOOLPATH_STREAM_H

#include <cstdio>

#include "tools/tando_sim/toolpath.h"

// False when the stream could not be written whole.
bool WriteToolpath(std::FILE* out, const Toolpath& path);
// False when the stream is not a whole toolpath.
bool ReadToolpath(std::FILE* in, Toolpath& path);

#endif
