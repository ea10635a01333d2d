// Command line of tando-sim: what to run and which outputs to write.
#ifndef TOOLS_TANDO_SIM_OPTIONS_H
#define TOOLS_TANDO_SIM_OPTIONS_H

#include <string>

struct SimOptions {
  std::string program;          // G-code file
  std::string dir;              // where "tando.ini" and "tando.tll" are; empty = working directory
  bool home = true;             // answer the homing question Yes
  bool hasOrigin = false;       // put program zero at originMachine first
  double originMachine[3] = {0, 0, 0};  // machine coordinates, length units
  int toolOffset = 0;           // G43 H entry (1..20) made active before the origin; 0 = none
  double maxTimeSeconds = 24 * 3600.0;  // machine time after which the run is given up
  bool json = false;
  std::string plotPath;         // PNG of the toolpath; empty = none
  std::string tracePath;        // CSV of the supervisor ticks; empty = none
  bool contouring = false;      // Contouring box checked at start
  bool check = false;           // every block at once, moves complete instantly
  bool path = false;            // the programmed path of every block in the JSON report
  std::string port;             // controllers on this serial device, wall clock; empty = simulated
  // Faults and holds at a machine time since Start, seconds (negative: none).
  double stallAt = -1, stallSeconds = 0;  // the console stalls: no supervisor tick meanwhile
  double holdAt = -1, holdSeconds = 0;    // Feed Hold, then Resume Motion that much later
  double operatorWaitSeconds = 0;         // at a stop for the operator, before Start again
  bool help = false;
};

// Fills options from argv; on a bad command line returns false with a one-line reason.
bool ParseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& error);

const char* SimUsage();

#endif
