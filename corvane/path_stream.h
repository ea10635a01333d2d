// Path streaming: prepares the path controllers for a new path and keeps their path
// buffers topped up with generated points, starting path mode when X is not running one.
#ifndef CORVANE_PATH_STREAM_H
#define CORVANE_PATH_STREAM_H

#include "corvane/planner.h"

namespace corvane {

constexpr int kMaxBatchPoints = 7;       // points per ServoAddPathpoints call
constexpr int kMaxQueuedPoints = 87;     // never top X's buffer up beyond this
constexpr uint8_t kStopKeepBit = 0x01;   // stop-control bit kept when releasing a stop
constexpr uint8_t kAuxPathRunning = 0x40;

// Results of AddPathPoints besides the current segment index.
constexpr int kStreamDone = -1;      // the final point has been sent
constexpr int kStreamCommFail = -2;  // a controller did not answer

// Resets the generator, releases each path axis's stop and empties its path buffer.
// Returns the total path length, or 0.0 when a controller refused the stop command
// (later axes untouched, no buffer emptied).
float InitPath(Planner* planner);

// One supervisor tick of streaming: current segment index, kStreamDone or kStreamCommFail.
int AddPathPoints(Planner* planner);

}  // namespace corvane

#endif
