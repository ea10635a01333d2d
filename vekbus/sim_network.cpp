// The simulated network and the sim.h controls. Time moves in whole servo ticks; ticks in
// which every controller is at rest are skipped in one step.
#include "vekbus/sim_network.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "vekbus/line_time.h"
#include "vekbus/vekbus.h"
#include "vekbus/wire.h"

namespace vekbus {

namespace {

SimConfig g_config;

static_assert(CommandCode(Op::StartPathMode) == static_cast<uint8_t>(ctl::Code::StartPathMode) &&
              CommandCode(Op::NoOp) == static_cast<uint8_t>(ctl::Code::NoOp));

// The request as the node would decode it from its frame. A batch carries the index of its
// first point as the next the axis takes: in process, no batch is ever sent twice.
ctl::Command CoreCommand(const Request& r, uint32_t pathTaken) {
  ctl::Command c;
  c.code = static_cast<ctl::Code>(CommandCode(r.op));
  const int32_t* a = r.args;
  switch (r.op) {
    case Op::DefineStatus:
    case Op::SetIoCtrl:
    case Op::StopMotor:
    case Op::SetHoming:
    case Op::StartPathMode:
      c.byte = static_cast<uint8_t>(a[0]);
      break;
    case Op::SetGain:
      c.gains = ctl::Gains{static_cast<int16_t>(a[0]), static_cast<int16_t>(a[1]), static_cast<int16_t>(a[2]),
                           static_cast<int16_t>(a[3]), static_cast<uint8_t>(a[4]), static_cast<uint8_t>(a[5]),
                           static_cast<int16_t>(a[6]), static_cast<uint8_t>(a[7]), static_cast<uint8_t>(a[8])};
      break;
    case Op::SetPhase:
      for (int i = 0; i < 3; ++i) c.value[i] = a[i];
      break;
    case Op::LoadTraj:
      c.byte = static_cast<uint8_t>(a[0]);
      for (int i = 0; i < 3; ++i) c.value[i] = a[1 + i];
      c.pwm = static_cast<uint8_t>(a[4]);
      break;
    case Op::AddPathpoints:
      c.firstPoint = pathTaken;
      c.rate = static_cast<uint16_t>(a[1]);
      c.count = static_cast<uint8_t>(r.npoints);
      std::copy(r.points, r.points + r.npoints, c.points);
      break;
    default:
      break;
  }
  return c;
}

// What a frame could not carry: the node never sees it.
bool Framable(const Request& r) {
  return r.op != Op::AddPathpoints || (r.npoints >= 1 && r.npoints <= ctl::kMaxBatch && r.points &&
                                       r.args[1] >= 1 && r.args[1] <= ctl::kMaxPathRate);
}

}  // namespace

SimNetwork& TheSimNetwork() {
  static SimNetwork network;
  return network;
}

int SimNetwork::open(const SimConfig& config, unsigned baud) {
  count_ = std::clamp(config.controllers, 0, 4);
  ctl::NodeConfig node;
  node.axes = count_;
  for (int i = 0; i < 4; ++i) node.address[i] = static_cast<uint8_t>(i + 1);
  const double watchdogTicks = std::ceil(config.watchdogSeconds * kTicksPerSecond);
  node.watchdogTicks = config.watchdogSeconds > 0 ? static_cast<uint32_t>(std::min(watchdogTicks, 4e9)) : 0;
  node.instantMoves = config.instantMoves;
  ctl::SimAxisSetup setup[4];
  for (int i = 0; i < 4; ++i) {
    setup[i] = PlantSetup(config.axis[i]);
    silent_[i] = false;
    lostStarts_[i] = 0;
  }
  machine_.begin(node, setup);
  clock_ = config.clock;
  baud_ = baud;
  for (int bytes = 0; bytes < kCachedLineBytes; ++bytes) lineTicks_[bytes] = LineSeconds(bytes, baud) * kTicksPerSecond;
  tick_ = 0;
  fraction_ = 0;
  start_ = std::chrono::steady_clock::now();
  quiet_ = false;
  open_ = true;
  return count_;
}

// The node's ticks follow the network's: run while anything moves, else only counted.
inline void SimNetwork::runTicks(int64_t ticks) {
  if (ticks <= 0) return;
  if (quiet_) {
    machine_.node().skip(static_cast<uint32_t>(ticks));
  } else {
    machine_.run(static_cast<uint64_t>(ticks));
    quiet_ = machine_.atRest();
  }
  tick_ += ticks;
}

// Virtual clock: the whole ticks run, the rest of a tick is carried. Time never runs
// backwards here (ticks >= 0), so truncation is the floor.
inline void SimNetwork::passTicks(double ticks) {
  ticks += fraction_;
  const auto whole = static_cast<int64_t>(ticks);
  fraction_ = ticks - static_cast<double>(whole);
  runTicks(whole);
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

inline bool SimNetwork::execute(int axis, const Request& r) {
  if (!Framable(r)) return false;
  ctl::Node& node = machine_.node();
  return node.execute(axis, CoreCommand(r, node.axis(axis).pathTaken())) == ctl::Outcome::Accepted;
}

// Written in place: a reply built on the stack and copied costs more than the rest of an
// instant exchange.
inline void SimNetwork::reply(int axis, Reply& out) const {
  const ctl::Status s = machine_.node().status(axis);
  out.stat = s.stat;
  out.aux = s.aux;
  out.pos = s.pos;
  out.perror = s.perror;
  out.npoints = s.npoints;
}

// One exchange: the command goes out, the controller acts on it once it has arrived, and
// answers; both take their line time. The reply's status is the state at the end of the
// exchange, so readers and SimGetAxis agree right after a call. A silent controller costs
// the same wait for a reply that never comes.
void SimNetwork::send(const Request& r, Exchange& ex) {
  // Most exchanges: the virtual clock, no trace, every controller at rest, a command for
  // one controller that answers. The steps below are those of sendAnyCase() with its
  // choices made: nothing to catch up, no send time to note, one controller hears, acts
  // and replies, and the clock alone runs while the command is on the line.
  const unsigned axis = r.addr - 1u;
  if (quiet_ && clock_ == Clock::Virtual && !hook_ && r.op != Op::StartPathMode &&
      axis < static_cast<unsigned>(count_) && !silent_[axis]) {
    passTicks(lineTicks(kCommandFrameBytes + CommandDataBytes(r)));
    ex.replied = true;
    ex.replyFrom = r.addr;
    ex.accepted = execute(static_cast<int>(axis), r);
    quiet_ = machine_.atRest(static_cast<int>(axis));
    static_assert(kReplyBytes < kCachedLineBytes);
    passTicks(lineTicks_[kReplyBytes]);
    reply(static_cast<int>(axis), ex.reply);
    return;
  }
  sendAnyCase(r, ex);
}

void SimNetwork::sendAnyCase(const Request& r, Exchange& ex) {
  catchUp();
  const double sentAt = hook_ ? time() : 0;  // for the trace only
  passLine(kCommandFrameBytes + CommandDataBytes(r));
  ex = carryOut(r);
  passLine(ReplyBytes(r));
  if (ex.replied) reply(ex.replyFrom - 1, ex.reply);
  if (hook_) trace(sentAt, r, ex.accepted);
}

// A silent controller hears the request (its watchdog is fed) but neither acts nor answers.
Exchange SimNetwork::carryOut(const Request& r) {
  if (r.op == Op::StartPathMode) return startPathMode(r);
  Exchange ex;
  if (r.addr < 1 || r.addr > count_) return ex;
  const int axis = r.addr - 1;
  if (silent_[axis]) {
    machine_.node().heard(axis);
    return ex;
  }
  ex.accepted = execute(axis, r);
  quiet_ = quiet_ && machine_.atRest(axis);  // the command reached this controller only
  ex.replied = true;
  ex.replyFrom = r.addr;
  return ex;
}

// Group VEK_GROUP_ALL reaches every controller; an address reaches one. Only a leader
// (nonzero) replies.
Exchange SimNetwork::startPathMode(const Request& r) {
  Exchange ex;
  const uint8_t group = r.addr;
  const auto leader = static_cast<uint8_t>(r.args[0]);
  quiet_ = false;
  bool reached = false;
  for (int i = 0; i < count_; ++i) {
    if (group != VEK_GROUP_ALL && group != i + 1) continue;
    if (group == VEK_GROUP_ALL && lostStarts_[i] > 0) {  // the frame never reached it
      --lostStarts_[i];
      continue;
    }
    if (silent_[i]) {
      machine_.node().heard(i);
      continue;
    }
    execute(i, r);
    reached = true;
  }
  if (group != VEK_GROUP_ALL && !reached) return ex;
  if (leader == 0) {
    ex.accepted = true;
    return ex;
  }
  const bool inGroup = group == VEK_GROUP_ALL || leader == group;
  if (!inGroup || answering(leader) < 0) return ex;
  ex.accepted = ex.replied = true;
  ex.replyFrom = leader;
  return ex;
}

int SimNetwork::answering(uint8_t addr) const {
  if (addr < 1 || addr > count_ || silent_[addr - 1]) return -1;
  return addr - 1;
}

int SimNetwork::axisOf(uint8_t addr) {
  if (!open_ || addr < 1 || addr > count_) return -1;
  quiet_ = false;  // the caller may change it
  return addr - 1;
}

void SimNetwork::setSilent(uint8_t addr, bool silent) {
  const int axis = axisOf(addr);
  if (axis >= 0) silent_[axis] = silent;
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
  SimNetwork& n = TheSimNetwork();
  const int axis = n.axisOf(addr);
  if (axis >= 0) n.machine().node().driveFault(axis);
}

void SimSetBlocked(uint8_t addr, bool blocked) {
  SimNetwork& n = TheSimNetwork();
  const int axis = n.axisOf(addr);
  if (axis >= 0) n.machine().plant().setBlocked(axis, blocked);
}

void SimSetHomeSwitchPresent(uint8_t addr, bool present) {
  SimNetwork& n = TheSimNetwork();
  const int axis = n.axisOf(addr);
  if (axis < 0) return;
  n.machine().plant().setSwitchPresent(axis, present);
  n.machine().node().resense(axis);  // a switch that comes back is no edge
}

void SimSetTrace(TraceHook hook) { TheSimNetwork().setTrace(std::move(hook)); }

bool SimGetAxis(uint8_t addr, AxisView* out) {
  SimNetwork& n = TheSimNetwork();
  n.time();  // wall clock: bring the view up to now
  const int axis = n.axisOf(addr);
  if (axis < 0 || !out) return false;
  const ctl::SimNode& m = n.machine();
  const ctl::Axis& a = m.node().axis(axis);
  const ctl::Status s = a.status();
  AxisView v{};
  v.actual = s.pos;
  v.commanded = a.toCounts(a.commandedRaw());
  v.perror = s.perror;
  v.stat = s.stat;
  v.aux = s.aux;
  v.stopCtrl = a.stopCtrl();
  v.ioCtrl = a.ioCtrl();
  v.pathPoints = a.pathPoints();
  v.underruns = static_cast<int>(a.underruns());
  v.minActual = a.toCounts(m.plant().minActual(axis));
  v.maxActual = a.toCounts(m.plant().maxActual(axis));
  *out = v;
  return true;
}

bool SimGetAxisDetail(uint8_t addr, AxisDetail* out) {
  SimNetwork& n = TheSimNetwork();
  const int axis = n.axisOf(addr);
  if (axis < 0 || !out) return false;
  const ctl::Axis& a = n.machine().node().axis(axis);
  const ctl::Gains& g = a.gains();
  AxisDetail d{};
  d.gains = SimGains{g.kp, g.kd, g.ki, g.il, g.ol, g.cl, g.el, g.sr, g.dc};
  d.padv = a.phase(0), d.poff = a.phase(1), d.maxPwm = a.phase(2);
  d.statItems = a.statItems();
  d.loadedPos = a.loadedPos(), d.loadedVel = a.loadedVel(), d.loadedAcc = a.loadedAcc();
  d.loadedPwm = a.loadedPwm();
  d.homeCaptured = a.homeCaptured();
  d.homeCounts = a.homeCounts();
  d.refusedPoints = static_cast<int>(a.refusedPoints());
  *out = d;
  return true;
}

void SimResetExtents() {
  SimNetwork& n = TheSimNetwork();
  if (n.axisOf(1) >= 0) n.machine().plant().resetExtents();
}

}  // namespace vekbus
