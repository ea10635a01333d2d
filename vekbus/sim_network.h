// The simulated network: up to four controllers on one line, the clock that moves them,
// faults and the command trace. VekInit("SIM") opens it as the library's port.
#ifndef VEKBUS_SIM_NETWORK_H
#define VEKBUS_SIM_NETWORK_H

#include <chrono>
#include <cstdint>

#include "vekbus/port.h"
#include "vekbus/sim.h"
#include "vekbus/sim_controller.h"

namespace vekbus {

class SimNetwork : public Port {
 public:
  int open(const SimConfig& config, unsigned baud);  // number of controllers
  void close() { open_ = false; }
  bool isOpen() const { return open_; }

  void send(const Request& request, Exchange& out) override;

  double time();                  // seconds since open
  void advance(double seconds);   // virtual clock only
  SimController* controller(uint8_t addr);  // nullptr when there is none
  void setSilent(uint8_t addr, bool silent);
  void loseGroupStarts(int count, uint8_t addr);  // addr VEK_GROUP_ALL: every controller
  void setTrace(TraceHook hook);
  // A frame for this address arrived (VEK_GROUP_ALL: for every controller): feeds the
  // device watchdog.
  void heard(uint8_t addr);

 private:
  void sendAnyCase(const Request& r, Exchange& ex);
  Exchange carryOut(const Request& r);
  Exchange startPathMode(const Request& r);
  SimController* answering(uint8_t addr);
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
  SimController controllers_[4];
  bool silent_[4] = {};
  int lostStarts_[4] = {};  // group starts each controller is still to miss
  bool quiet_ = false;  // every controller is known to be at rest (false: not known)
  int64_t watchdogTicks_ = 0;     // 0 = no watchdog
  int64_t lastHeard_[4] = {};     // tick of the last frame for each controller
  int64_t tick_ = 0;
  double fraction_ = 0;  // of a tick, carried so that no line time is lost
  std::chrono::steady_clock::time_point start_;

  TraceHook hook_, pendingHook_;
  bool inHook_ = false, hookPending_ = false;
};

SimNetwork& TheSimNetwork();

}  // namespace vekbus

#endif
