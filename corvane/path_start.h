// Path mode start, confirmed on every path axis.
//
// The group start (ServoStartPathMode to the group address, leader 0) is answered by
// nobody, so a lost frame would leave the path unstarted while the console goes on. Each
// start is therefore followed by a no-op to every path axis, and the start is repeated
// while no axis took it (each controller carries a repeat out once at most, and a start
// changes nothing on an axis already in path mode):
//
//   start ─> poll X, Y, Z ─┬─ all running (or all through their points) ──> confirmed
//     ^                    ├─ none, and none held by a stop or servo off ─> again (at most
//     │                    │                                                kStartAttempts)
//     └────────────────────┘
//                          └─ some, an axis that cannot start, or none after kStartAttempts:
//                             every path axis stopped where it stands and its buffer
//                             emptied (ServoInitPath), not confirmed
//
// A start that reached only some axes is never repeated: the late axes would run the whole
// path behind the others, off the programmed line. They are stopped within a few
// milliseconds of the start, while the path is still at its first, slowest points.
#ifndef CORVANE_PATH_START_H
#define CORVANE_PATH_START_H

#include <cstdint>

#include "corvane/path_params.h"

namespace corvane {

constexpr int kStartAttempts = 5;  // group starts sent before an unheard start is given up

enum class StartResult {
  kConfirmed,     // every path axis is running the path (or has run all its points)
  kNotHeard,      // no axis started, or only some did, though each could: the line lost it
  kAxisStopped,   // an axis cannot start: its servo is off or a watchdog stop holds it
  kCommFail,      // a controller did not answer
};

StartResult StartPathConfirmed(const PathParams& params);

// Whether every path axis's last reply shows it executing path points.
bool PathAxesRunning(const PathParams& params);

}  // namespace corvane

#endif
