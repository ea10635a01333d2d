// Controls of the simulated controller network that VekInit("SIM", ...) opens: its
// configuration, its clock, fault injection, a trace of every command and a view of each
// simulated controller. Tests, dry runs and benches use these; the console does not.
#ifndef VEKBUS_SIM_H
#define VEKBUS_SIM_H

#include <cstdint>
#include <functional>

namespace vekbus {

enum class Clock {
  Wall,     // the machine follows the wall clock; each exchange takes its line time
  Virtual,  // the machine advances only by SimAdvance and by each exchange's line time
};

struct SimAxisConfig {
  int32_t startCounts = 0;           // power-on position, counts
  int32_t homeSwitchCounts = 1000;   // the home switch is on (status 0x20) beyond this position:
  bool homeSwitchBelow = false;      // above it, or below it when set (an axis whose positive
                                     // machine direction counts down)
  bool homeSwitchPresent = true;     // false: the switch never changes (a search never ends)
};

struct SimConfig {
  int controllers = 3;        // controllers found at addresses 1..controllers (0 to 4)
  Clock clock = Clock::Wall;
  bool instantMoves = false;  // trajectories and paths reach their targets the moment they start
  double watchdogSeconds = 0; // device watchdog: a controller that is sent nothing for this long
                              // while it moves stops at its loaded acceleration and holds
                              // (status VEK_STAT_WATCHDOG); 0 = none
  SimAxisConfig axis[4];      // axis[i] is the controller at address i + 1
};

// Takes effect at the next VekInit("SIM"); the configuration in force stays until changed.
void SimConfigure(const SimConfig& config);
const SimConfig& SimCurrentConfig();

// Simulated time in seconds since VekInit("SIM").
double SimTime();
// Virtual clock: runs the machine forward by this many seconds (whole servo ticks).
// With the wall clock it does nothing.
void SimAdvance(double seconds);

// Fault injection; each applies to the open network and is cleared by VekInit.
void SimSetSilent(uint8_t addr, bool silent);    // the controller stops answering (commands return 0)
void SimDropServo(uint8_t addr);                 // the servo switches itself off (aux 0x04 clears)
void SimSetBlocked(uint8_t addr, bool blocked);  // the axis stalls: following error grows until the servo trips
void SimSetHomeSwitchPresent(uint8_t addr, bool present);
// The next `count` group path starts (ServoStartPathMode to the group address) do not
// reach the controller at addr, or any controller with VEK_GROUP_ALL: a start frame lost
// on the line, or heard by some controllers only.
void SimLoseGroupStarts(int count, uint8_t addr);

// One command as it went out on the bus.
struct Command {
  double time_s;          // simulated time when it was sent
  const char* name;       // the library call, e.g. "ServoLoadTraj"
  uint8_t addr;
  int nargs;              // arguments after the address, in call order
  int32_t args[10];
  int npoints;            // ServoAddPathpoints only: the points sent
  const int32_t* points;  // valid during the hook call only
  int result;             // what the call returned
};
using TraceHook = std::function<void(const Command&)>;
void SimSetTrace(TraceHook hook);  // empty function: no trace
// The hook runs after each command's exchange. Commands it sends itself are not traced;
// it may replace or clear itself (the change applies from the next command).

// What one simulated controller is doing now.
struct AxisView {
  int32_t actual;        // actual position, counts (relative to home after ServoResetRelHome)
  int32_t commanded;     // commanded position, counts
  int16_t perror;        // position error, counts (saturated)
  uint8_t stat, aux, stopCtrl, ioCtrl;
  int pathPoints;        // points waiting in the path buffer
  int underruns;         // times the path buffer ran dry before the last point of a path
  int32_t minActual, maxActual;  // extremes of the actual position since VekInit or SimResetExtents
};
bool SimGetAxis(uint8_t addr, AxisView* out);  // false when no such controller
void SimResetExtents();

// Settings a simulated controller holds as last sent, and what AxisView does not show.
struct SimGains {
  int16_t kp, kd, ki, il;
  uint8_t ol, cl;
  int16_t el;  // error limit, counts; 0 = none
  uint8_t sr, dc;
};
struct AxisDetail {
  SimGains gains;
  int padv, poff, maxPwm;        // phasing
  uint8_t statItems;             // VekDefineStatus
  int32_t loadedPos, loadedVel, loadedAcc;  // ServoLoadTraj values in force
  uint8_t loadedPwm;
  bool homeCaptured;             // since the search was last armed
  int32_t homeCounts;            // the captured home, in the counts the bus sees now
  int refusedPoints;             // path points refused because the buffer was full
};
bool SimGetAxisDetail(uint8_t addr, AxisDetail* out);  // false when no such controller

}  // namespace vekbus

#endif
