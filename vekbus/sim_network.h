// The simulated network: up to four controllers on one line, the clock that moves them,
// faults and the command trace. VekInit("SIM") opens it as the library's port.
//
// The controllers are the controller core's node on the simulated plant (ctl::SimNode), the
// same model that the device emulator and the emulated board run. Here the line is left
// out: each request goes straight to the node's command handling, and each reply is the
// axis's status at the end of the exchange; only the line's time is kept.
#ifndef VEKBUS_SIM_NETWORK_H
#define VEKBUS_SIM_NETWORK_H

#include <chrono>
#include <cstdint>

#include "controller/core/protocol.h"
#include "controller/sim_plant/sim_node.h"
#include "vekbus/port.h"
#include "vekbus/sim.h"

namespace vekbus {

constexpr double kTicksPerSecond = ctl::kTickRateX100 / 100.0;

// The simulated plant's set-up of one axis.
inline ctl::SimAxisSetup PlantSetup(const SimAxisConfig& a) {
  return ctl::SimAxisSetup{a.startCounts, a.homeSwitchCounts, a.homeSwitchBelow, a.homeSwitchPresent};
}

class SimNetwork : public Port {
 public:
  int open(const SimConfig& config, unsigned baud);  // number of controllers
  void close() { open_ = false; }
  bool isOpen() const { return open_; }

  void send(const Request& request, Exchange& out) override;

  double time();                  // seconds since open
  void advance(double seconds);   // virtual clock only
  // The axis of the controller at addr, -1 when there is none; the caller may change it.
  int axisOf(uint8_t addr);
  ctl::SimNode& machine() { return machine_; }
  void setSilent(uint8_t addr, bool silent);
  void loseGroupStarts(int count, uint8_t addr);  // addr VEK_GROUP_ALL: every controller
  void setTrace(TraceHook hook);

 private:
  void sendAnyCase(const Request& r, Exchange& ex);
  Exchange carryOut(const Request& r);
  Exchange startPathMode(const Request& r);
  bool execute(int axis, const Request& r);
  void reply(int axis, Reply& out) const;
  int answering(uint8_t addr) const;
  void trace(double sentAt, const Request& r, bool result);
  void pass(double seconds);
  double lineTicks(int bytes) const;
  void passLine(int bytes);
  void passTicks(double ticks);
  void catchUp();
  void runTicks(int64_t ticks);

  bool open_ = false;
  Clock clock_ = Clock::Wall;
  unsigned baud_ = 115200;
  // Line time of 0 .. kCachedLineBytes - 1 bytes in ticks, as pass() computes it.
  static constexpr int kCachedLineBytes = 64;
  double lineTicks_[kCachedLineBytes] = {};
  int count_ = 0;
  ctl::SimNode machine_;
  bool silent_[4] = {};
  int lostStarts_[4] = {};  // group starts each controller is still to miss
  bool quiet_ = false;  // every controller is known to be at rest (false: not known)
  int64_t tick_ = 0;
  double fraction_ = 0;  // of a tick, carried so that no line time is lost
  std::chrono::steady_clock::time_point start_;

  TraceHook hook_, pendingHook_;
  bool inHook_ = false, hookPending_ = false;
};

SimNetwork& TheSimNetwork();

}  // namespace vekbus

#endif
