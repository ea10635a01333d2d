// The simulated network and the sim.h controls. Time moves in whole servo ticks; ticks in
// which every controller is at rest are skipped in one step.
#include "vekbus/sim_network.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "vekbus/line_time.h"
#include "vekbus/vekbus.h"

namespace vekbus {

namespace {
SimConfig g_config;
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
}

SimNetwork& TheSimNetwork() {
  static SimNetwork network;
  return network;
}

int SimNetwork::open(const SimConfig& config, unsigned baud) {
  count_ = std::clamp(config.controllers, 0, 4);
  for (int i = 0; i < 4; ++i) {
    controllers_[i].reset(config.axis[i], config.instantMoves);
    silent_[i] = false;
    lostStarts_[i] = 0;
  }
  clock_ = config.clock;
  baud_ = baud;
  for (int bytes = 0; bytes < kCachedLineBytes; ++bytes) lineTicks_[bytes] = LineSeconds(bytes, baud) * kTicksPerSecond;
  watchdogTicks_ = config.watchdogSeconds > 0 ? static_cast<int64_t>(std::ceil(config.watchdogSeconds * kTicksPerSecond)) : 0;
  for (int64_t& t : lastHeard_) t = 0;
  tick_ = 0;
  fraction_ = 0;
  start_ = std::chrono::steady_clock::now();
  quiet_ = false;
  open_ = true;
  return count_;
}

// Virtual clock: the whole ticks run, the rest of a tick is carried. Time never runs
// backwards here (ticks >= 0), so truncation is the floor.
inline void SimNetwork::passTicks(double ticks) {
  ticks += fraction_;
  const auto whole = static_cast<int64_t>(ticks);
  fraction_ = ticks - static_cast<double>(whole);
  if (quiet_) tick_ += whole;  // nothing moves: only the clock runs
  else runTicks(whole);
}

// Line time of a frame of this many bytes in ticks: from the table made at open, or the
// same product that pass() forms.
inline double SimNetwork::lineTicks(int bytes) const {
  return bytes < kCachedLineBytes ? lineTicks_[bytes] : LineSeconds(bytes, baud_) * kTicksPerSecond;
}

// One frame of this many bytes on the line.
inline void SimNetwork::passLine(int bytes) {
  if (clock_ == Clock::Virtual) return passTicks(lineTicks(bytes));
  pass(LineSeconds(bytes, baud_));
}

// One exchange: the command goes out, the controller acts on it and answers; both take
// their line time. The reply's status is the state at the end of the exchange, so readers
// and SimGetAxis agree right after a call. A silent controller costs the same wait for a
// reply that never comes.
void SimNetwork::send(const Request& r, Exchange& ex) {
  // Most exchanges: the virtual clock, no trace, every controller at rest, a command for
  // one controller that answers. The steps below are those of sendAnyCase() with its
  // choices made: nothing to catch up, no send time to note, one controller hears, acts
  // and replies, and the clock alone runs while the command is on the line.
  const unsigned slot = r.addr - 1u;
  if (quiet_ && clock_ == Clock::Virtual && !hook_ && r.op != Op::StartPathMode &&
      slot < static_cast<unsigned>(count_) && !silent_[slot]) {
    SimController& c = controllers_[slot];
    lastHeard_[slot] = tick_;
    passTicks(lineTicks(kCommandFrameBytes + CommandDataBytes(r)));
    ex.replied = true;
    ex.replyFrom = r.addr;
    ex.accepted = c.execute(r);
    quiet_ = c.atRest();
    static_assert(kReplyBytes < kCachedLineBytes);
    passTicks(lineTicks_[kReplyBytes]);
    ex.reply = c.reply();
    return;
  }
  sendAnyCase(r, ex);
}

void SimNetwork::sendAnyCase(const Request& r, Exchange& ex) {
  catchUp();
  heard(r.addr);
  const double sentAt = hook_ ? time() : 0;  // for the trace only
  passLine(kCommandFrameBytes + CommandDataBytes(r));
  ex = carryOut(r);
  passLine(ReplyBytes(r));
  if (ex.replied) ex.reply = controllers_[ex.replyFrom - 1].reply();
  if (hook_) trace(sentAt, r, ex.accepted);
}

Exchange SimNetwork::carryOut(const Request& r) {
  if (r.op == Op::StartPathMode) return startPathMode(r);
  Exchange ex;
  SimController* c = answering(r.addr);
  if (!c) return ex;
  ex.accepted = c->execute(r);
  quiet_ = quiet_ && c->atRest();  // the command reached this controller only
  ex.replied = true;
  ex.replyFrom = r.addr;
  return ex;
}

// Group VEK_GROUP_ALL reaches every answering controller; an address reaches one. Only a
// leader (nonzero) replies.
Exchange SimNetwork::startPathMode(const Request& r) {
  Exchange ex;
  const uint8_t group = r.addr;
  const auto leader = static_cast<uint8_t>(r.args[0]);
  const bool inGroup = group == VEK_GROUP_ALL || leader == group;
  if (group != VEK_GROUP_ALL && !answering(group)) return ex;
  quiet_ = false;
  for (int i = 0; i < count_; ++i) {
    const auto addr = static_cast<uint8_t>(i + 1);
    if (group != VEK_GROUP_ALL && group != addr) continue;
    if (group == VEK_GROUP_ALL && lostStarts_[i] > 0) {
      --lostStarts_[i];
      continue;
    }
    if (!silent_[i]) controllers_[i].startPath();
  }
  if (leader == 0) {
    ex.accepted = true;
    return ex;
  }
  SimController* c = inGroup ? answering(leader) : nullptr;
  if (!c) return ex;
  ex.accepted = ex.replied = true;
  ex.replyFrom = leader;
  return ex;
}

SimController* SimNetwork::answering(uint8_t addr) {
  if (addr < 1 || addr > count_ || silent_[addr - 1]) return nullptr;
  return &controllers_[addr - 1];
}

SimController* SimNetwork::controller(uint8_t addr) {
  if (!open_ || addr < 1 || addr > count_) return nullptr;
  quiet_ = false;  // the caller may change it
  return &controllers_[addr - 1];
}

void SimNetwork::heard(uint8_t addr) {
  if (addr == VEK_GROUP_ALL) {
    for (int i = 0; i < count_; ++i) lastHeard_[i] = tick_;
  } else if (addr >= 1 && addr <= count_) {
    lastHeard_[addr - 1] = tick_;
  }
}

void SimNetwork::setSilent(uint8_t addr, bool silent) {
  if (controller(addr)) silent_[addr - 1] = silent;
}

void SimNetwork::loseGroupStarts(int count, uint8_t addr) {
  for (int i = 0; i < count_; ++i) {
    if (addr == VEK_GROUP_ALL || addr == i + 1) lostStarts_[i] = count > 0 ? count : 0;
  }
}

// ---- Trace ---------------------------------------------------------------------------

void SimNetwork::setTrace(TraceHook hook) {
  if (inHook_) {  // replaced from inside the hook: swap once the call is over
    pendingHook_ = std::move(hook);
    hookPending_ = true;
    return;
  }
  hook_ = std::move(hook);
}

void SimNetwork::trace(double sentAt, const Request& r, bool result) {
  if (!hook_ || inHook_) return;
  Command c{};
  c.time_s = sentAt;
  c.name = OpName(r.op);
  c.addr = r.addr;
  c.nargs = r.nargs;
  std::copy(r.args, r.args + kMaxArgs, c.args);
  c.npoints = r.npoints;
  c.points = r.points;
  c.result = result ? 1 : 0;
  inHook_ = true;
  hook_(c);
  inHook_ = false;
  if (hookPending_) {
    hookPending_ = false;
    hook_ = std::move(pendingHook_);
    pendingHook_ = nullptr;
  }
}

// ---- Clock ---------------------------------------------------------------------------

double SimNetwork::time() {
  catchUp();
  return (static_cast<double>(tick_) + fraction_) / kTicksPerSecond;
}

void SimNetwork::advance(double seconds) {
  if (clock_ == Clock::Virtual && seconds > 0) pass(seconds);
}

void SimNetwork::pass(double seconds) {
  if (clock_ == Clock::Wall) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    catchUp();
    return;
  }
  passTicks(seconds * kTicksPerSecond);
}


// Wall clock: brings the machine up to the time elapsed since open.
void SimNetwork::catchUp() {
  if (clock_ != Clock::Wall || !open_) return;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  const double ticks = elapsed.count() * kTicksPerSecond;
  const auto target = static_cast<int64_t>(std::floor(ticks));
  if (target > tick_) runTicks(target - tick_);
  fraction_ = std::max(0.0, ticks - static_cast<double>(tick_));
}

// The controllers do not act on one another between commands, so each runs its ticks on
// its own: the same ticks, in the same order for that controller, as ticking them together.
void SimNetwork::runTicks(int64_t ticks) {
  if (ticks <= 0) return;
  if (!quiet_) {
    bool resting = true;
    for (int i = 0; i < count_; ++i) {
      SimController& c = controllers_[i];
      if (c.atRest()) continue;
      // The watchdog stops a moving axis from the tick at which it has heard nothing for
      // watchdogTicks_.
      c.run(ticks, watchdogTicks_ > 0 ? lastHeard_[i] + watchdogTicks_ - tick_ : kNever);
      resting = resting && c.atRest();
    }
    quiet_ = resting;
  }
  tick_ += ticks;
}

// ---- sim.h ---------------------------------------------------------------------------

void SimConfigure(const SimConfig& config) { g_config = config; }
const SimConfig& SimCurrentConfig() { return g_config; }

double SimTime() {
  SimNetwork& n = TheSimNetwork();
  return n.isOpen() ? n.time() : 0.0;
}

void SimAdvance(double seconds) {
  SimNetwork& n = TheSimNetwork();
  if (n.isOpen()) n.advance(seconds);
}

void SimSetSilent(uint8_t addr, bool silent) { TheSimNetwork().setSilent(addr, silent); }

void SimLoseGroupStarts(int count, uint8_t addr) { TheSimNetwork().loseGroupStarts(count, addr); }

void SimDropServo(uint8_t addr) {
  if (SimController* c = TheSimNetwork().controller(addr)) c->dropServo();
}

void SimSetBlocked(uint8_t addr, bool blocked) {
  if (SimController* c = TheSimNetwork().controller(addr)) c->setBlocked(blocked);
}

void SimSetHomeSwitchPresent(uint8_t addr, bool present) {
  if (SimController* c = TheSimNetwork().controller(addr)) c->setHomeSwitchPresent(present);
}

void SimSetTrace(TraceHook hook) { TheSimNetwork().setTrace(std::move(hook)); }

bool SimGetAxis(uint8_t addr, AxisView* out) {
  SimNetwork& n = TheSimNetwork();
  n.time();  // wall clock: bring the view up to now
  SimController* c = n.controller(addr);
  if (!c || !out) return false;
  *out = c->view();
  return true;
}

bool SimGetAxisDetail(uint8_t addr, AxisDetail* out) {
  SimController* c = TheSimNetwork().controller(addr);
  if (!c || !out) return false;
  *out = c->detail();
  return true;
}

void SimResetExtents() {
  for (uint8_t addr = 1; addr <= 4; ++addr) {
    if (SimController* c = TheSimNetwork().controller(addr)) c->resetExtents();
  }
}

}  // namespace vekbus
