// Path streaming: prepares the path controllers for a new path and keeps their path
// buffers topped up with generated points within a share of the supervisor's tick on the
// line, starting path mode (confirmed on every path axis) when X is not running one.
#ifndef CORVANE_PATH_STREAM_H
#define CORVANE_PATH_STREAM_H

#include "corvane/path_start.h"
#include "corvane/planner.h"

namespace corvane {

constexpr int kMaxQueuedPoints = 87;     // never top X's buffer up beyond this
constexpr uint8_t kStopKeepBit = 0x01;   // stop-control bit kept when releasing a stop

// Results of AddPathPoints besides the current segment index.
constexpr int kStreamDone = -1;      // the final point has been sent
// A controller did not answer, or a start was not heard on every path axis.
constexpr int kStreamCommFail = -2;
// A path axis stopped before the path's end: its buffer ran dry while the path moved (an
// underrun), or it could not start (servo off, a watchdog stop). Nothing is restarted; the
// axes' last replies tell which and why.
constexpr int kStreamStopped = -3;

// Resets the generator and releases each path axis's stop; the path buffers are emptied
// (ServoInitPath) by the first AddPathPoints call, within its tick's share of the line.
// Returns the total path length, or 0.0 when a controller refused the stop command
// (later axes untouched).
float InitPath(Planner* planner);

// One supervisor tick of streaming: current segment index, kStreamDone, kStreamCommFail
// or kStreamStopped.
int AddPathPoints(Planner* planner);

}  // namespace corvane

#endif
