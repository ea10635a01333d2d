// Path parameter set-up on the controllers: the path rate bit of each path axis's I/O
// control byte and the check of the status items that streaming reads.
#ifndef CORVANE_PATH_SETUP_H
#define CORVANE_PATH_SETUP_H

#include <cstdint>

#include "corvane/path_params.h"

namespace corvane {

enum class IoCtrlWrite {
  kReadModifyWrite,  // read each axis's byte and change only the path rate bit
  kFixedBytes,       // older set-up: write 0x4C (120/s) or 0x0C
};

struct PathParamArgs {
  int32_t pathFreq, bufSize, xAddr, yAddr, zAddr, groupAddr, leaderAddr;
  float xScale, yScale, zScale, accel;
};

// 0 ok, -1 a path axis lacks the status items 0xC9 (after an error message),
// -2 a scale below 1 in magnitude. Rate, depth and addresses are stored and the I/O
// control bytes written whatever the result.
int SetPathParams(PathParams* params, const PathParamArgs& args, IoCtrlWrite style);

}  // namespace corvane

#endif
