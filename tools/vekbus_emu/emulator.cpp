// vekbus-emu's line handling and faults around the controller core's node on the
// simulated plant, the model that "SIM" and the emulated board run too.
//
//   line ──bytes──> [wire time] ──> FrameParser ──frame──> [drop | corrupt] ──> node
//   <──reply── [turnaround, delay] [drop | corrupt] ──bytes──> [wire time] ──> line
//
// The node takes each request that gets through byte by byte, as a board's line hands it
// over, and its reply comes out the same way. It runs on the wall clock in between.
// The wire time is the pacer's (nothing unless --baud paces a pseudo-terminal).
//
// The faults' clock starts at the first frame, or at the request --faults-from names
// (that request included); --loss-after, --unplug-after, --silent-after and --lose-starts
// count from there, so that a fault lands in a chosen phase of a console's session.
#include "tools/vekbus_emu/emulator.h"

#include <time.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "config/machine_config.h"
#include "config/simulated_machine.h"
#include "controller/core/frame.h"
#include "controller/core/protocol.h"
#include "controller/sim_plant/sim_node.h"
#include "tools/vekbus_emu/line_pacer.h"
#include "vekbus/serial_line.h"
#include "vekbus/sim_network.h"

namespace {

constexpr unsigned kDefaultBaud = 115200;
constexpr uint32_t kWatchdogTicks = 3907;  // 2 s
constexpr double kTicksPerSecond = ctl::kTickRateX100 / 100.0;
constexpr int kPollMs = 5;  // the model and the watchdog run at least this often

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct Line {
  int fd = -1;       // master of the pseudo-terminal, or the device
  int slave = -1;    // kept open so the master never sees a hang-up between consoles
  std::string link;  // symbolic link to remove at the end
};

unsigned LineBaud(const EmuOptions& o) { return o.baud ? o.baud : kDefaultBaud; }

// The pseudo-terminal's own rate means nothing: the pacer gives it the wire's time.
bool OpenLink(const std::string& path, Line& line) {
  line.fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line.fd < 0 || grantpt(line.fd) != 0 || unlockpt(line.fd) != 0) return false;
  const char* name = ptsname(line.fd);
  if (!name) return false;
  line.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line.slave < 0 || !vekbus::MakeRawLine(line.slave, kDefaultBaud)) return false;
  unlink(path.c_str());  // a link left by an earlier run
  if (symlink(name, path.c_str()) != 0) return false;
  line.link = path;
  return fcntl(line.fd, F_SETFL, O_NONBLOCK) == 0;
}

bool OpenDevice(const std::string& path, unsigned baud, Line& line) {
  line.fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  return line.fd >= 0 && vekbus::MakeRawLine(line.fd, baud);
}

void CloseLine(Line& line) {
  if (!line.link.empty()) unlink(line.link.c_str());
  if (line.slave >= 0) close(line.slave);
  if (line.fd >= 0) close(line.fd);
  line = Line{};
}

// Controllers and their wire addresses: from the machine file, or 1, 2, 3. The home
// switches are where "SIM" puts them.
bool SetUpMachine(const EmuOptions& o, ctl::NodeConfig& node, ctl::SimAxisSetup setup[3], std::string& error) {
  node.axes = 3;
  node.watchdogTicks = kWatchdogTicks;
  node.instantMoves = false;
  uint8_t* wire = node.address;
  for (int i = 0; i < 3; ++i) wire[i] = static_cast<uint8_t>(i + 1);
  vekbus::SimConfig sim;
  if (!o.ini.empty()) {
    MachineConfig config{};
    if (ReadMachineConfig(config, o.ini.c_str()) != 0) {
      error = "cannot read the machine file " + o.ini;
      return false;
    }
    wire[0] = config.xaxis, wire[1] = config.yaxis, wire[2] = config.zaxis;
    if (wire[0] == wire[1] || wire[0] == wire[2] || wire[1] == wire[2] || !wire[0] || !wire[1] || !wire[2] ||
        wire[0] == 255 || wire[1] == 255 || wire[2] == 255) {
      error = "the machine file's controller addresses must be three different ones from 1 to 254";
      return false;
    }
    // Placed for simulated addresses 1, 2, 3 in axis order: the switches follow the axes, not the wire.
    config.xaxis = 1, config.yaxis = 2, config.zaxis = 3;
    PlaceHomeSwitches(config, sim);
  }
  for (int i = 0; i < 3; ++i) setup[i] = vekbus::PlantSetup(sim.axis[i]);
  return true;
}

using Clock = std::chrono::steady_clock;

// "vekbus-emu: WHAT T" on standard error, T the system's monotonic clock in seconds: the
// clock another process can compare its own times with.
void Announce(const char* what) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "vekbus-emu: %s %ld.%06ld\n", what, static_cast<long>(now.tv_sec), now.tv_nsec / 1000);
}

class Emulator {
  struct Reply {  // as the node wrote it
    uint8_t bytes[ctl::kMaxFrameBytes];
    int size = 0;
  };

 public:
  // paced: the line is a pseudo-terminal that must take the wire's time (--baud).
  Emulator(const EmuOptions& o, const ctl::NodeConfig& node, const ctl::SimAxisSetup* setup, bool paced)
      : o_(o),
        rng_(o.seed),
        pacer_(paced ? LineBaud(o) : 0),
        turnaround_(paced ? std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double, std::milli>(o.turnaroundMs))
                          : Clock::duration::zero()),
        start_(Clock::now()) {
    machine_.begin(node, setup);
  }

  int run(Line& line) {
    line_ = &line;
    uint8_t buf[256];
    while (!g_stop) {
      pollfd p{line.fd, POLLIN, 0};
      const int n = waitLine(p);
      const Clock::time_point now = Clock::now();
      catchUp(now);  // the machine (and its watchdog) up to now
      answerDue(now);
      if (unplugDue()) {
        Announce("unplugged");
        CloseLine(line);
        return 0;
      }
      stopOrDieWhenDue();
      if (n < 0 && errno != EINTR) break;
      if (n > 0 && (p.revents & POLLIN) && pacer_.receiveRoom() > 0) {
        const ssize_t got = read(line.fd, buf, std::min<size_t>(sizeof buf, pacer_.receiveRoom()));
        if (got > 0) pacer_.received(buf, static_cast<int>(got), now);  // else no console just now
      }
      uint8_t byte;
      Clock::time_point arrived;
      while (pacer_.nextArrived(now, byte, arrived)) receive(byte, arrived);
      answerDue(now);
      writeDue(now);
    }
    return 0;
  }

  void report() const {
    const ctl::Node& node = machine_.node();
    unsigned long underruns = 0;  // path buffers that ran dry before a path's last point
    for (int i = 0; i < node.axes(); ++i) underruns += node.axis(i).underruns();
    unsigned long largestStep = 0;  // a path begun away from where its axis stood shows here
    for (int i = 0; i < node.axes(); ++i) largestStep = std::max<unsigned long>(largestStep, node.axis(i).largestPathStep());
    std::fprintf(stderr,
                 "vekbus-emu: frames received %ld, executed %lu, repeats answered %lu, "
                 "points received %lu, points accepted %lu, underruns %lu, starts lost %d, "
                 "largest path step %lu, positions",
                 framesIn_, static_cast<unsigned long>(node.executed()), static_cast<unsigned long>(node.repeats()),
                 static_cast<unsigned long>(node.pointsReceived()), static_cast<unsigned long>(node.pointsAccepted()),
                 underruns, lostStarts_, largestStep);
    for (int i = 0; i < node.axes(); ++i) std::fprintf(stderr, " %ld", static_cast<long>(node.status(i).pos));
    std::fputc('\n', stderr);
  }

 private:
  static bool IsGroupStart(const ctl::Frame& f) {
    return !f.reply && f.addr == ctl::kGroupAddress && f.cmd == static_cast<uint8_t>(ctl::Code::StartPathMode);
  }

  // The servo ticks since start, run.
  void catchUp(Clock::time_point now) {
    const std::chrono::duration<double> elapsed = now - start_;
    const auto due = static_cast<uint64_t>(elapsed.count() * kTicksPerSecond);
    if (due > ticks_) machine_.run(due - ticks_);
    ticks_ = std::max(ticks_, due);
  }

  bool chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

  // Seconds on the faults' clock; negative before it starts.
  double faultSeconds() const {
    if (!faultsRunning_) return -1;
    return std::chrono::duration<double>(Clock::now() - faultsStart_).count();
  }

  // The frame that starts the faults' clock: the first, or the one --faults-from names.
  void startFaultClock(const ctl::Frame& f) {
    if (faultsRunning_) return;
    if (o_.faultsFromCode != 0 &&
        (f.reply || f.cmd != o_.faultsFromCode || ++faultsFromSeen_ < o_.faultsFromCount)) {
      return;
    }
    faultsRunning_ = true;
    faultsStart_ = Clock::now();
    Announce("faults from");
  }

  // Whether frames may be lost, damaged or preceded by noise now.
  bool lossOn() const { return o_.lossAfter < 0 || faultSeconds() >= o_.lossAfter; }

  bool unplugDue() const { return o_.unplugAfter >= 0 && faultSeconds() >= o_.unplugAfter; }

  // --kill-after: the process dies as a SIGKILL from outside would kill it (the line goes
  // with it); --stop-after: it stops as SIGSTOP stops it, until a SIGCONT, and then runs on
  // from where it stood (the machine catches up).
  void stopOrDieWhenDue() {
    const double t = faultSeconds();
    if (o_.killAfter >= 0 && t >= o_.killAfter) {
      Announce("killed");
      raise(SIGKILL);
    }
    if (!stopped_ && o_.stopAfter >= 0 && t >= o_.stopAfter) {
      stopped_ = true;
      Announce("stopped");
      raise(SIGSTOP);
      Announce("continued");
    }
  }

  // Waits for bytes from the line, but no longer than until the next paced byte or delayed
  // reply is due, and at most kPollMs.
  int waitLine(pollfd& p) const {
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(kPollMs);
    until = std::min(until, pacer_.nextDue());
    for (int i = 0; i < pendingCount_; ++i) until = std::min(until, pending_[i].due);
    const auto left = std::max(Clock::duration::zero(), until - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    return ppoll(&p, 1, &timeout, nullptr);
  }

  // From --silent-after on, frames reach no controller (the watchdogs run on).
  bool silentDue() {
    if (!silent_) {
      silent_ = (o_.silentAfter >= 0 && faultSeconds() >= o_.silentAfter) ||
                (o_.silentAfterFrames >= 0 && framesIn_ > o_.silentAfterFrames);
      if (silent_) Announce("silent");
    }
    return silent_;
  }

  // A byte whose last bit came in at `arrived`.
  void receive(uint8_t byte, Clock::time_point arrived) {
    if (!parser_.push(byte)) return;
    const ctl::Frame f = parser_.frame();
    startFaultClock(f);
    ++framesIn_;
    if (silentDue()) return trace("in ", f, "unheard");
    const bool loss = lossOn();
    if (loss && chance(o_.drop)) return trace("in ", f, "lost");
    if (faultsRunning_ && lostStarts_ < o_.loseStarts && IsGroupStart(f)) {
      ++lostStarts_;
      return trace("in ", f, "lost start");
    }
    uint8_t bytes[ctl::kMaxFrameBytes];
    const int size = ctl::EncodeFrame(f, bytes);
    if (loss && chance(o_.corrupt)) {  // one byte altered: the CRC refuses it (see protocol notes)
      uint8_t altered[ctl::kMaxFrameBytes];
      std::copy(bytes, bytes + size, altered);
      alter(altered, size);
      ctl::FrameParser check;
      bool valid = false;
      for (int i = 0; i < size; ++i) valid = check.push(altered[i]);
      if (!valid) return trace("in ", f, "corrupted");
    }
    trace("in ", f, "");
    ctl::Node& node = machine_.node();
    for (int i = 0; i < size; ++i) node.receive(bytes[i]);
    Reply reply;
    reply.size = node.transmit(reply.bytes, ctl::kMaxFrameBytes);
    if (reply.size == 0) return;  // not ours, or a start that no leader answers
    const Clock::time_point due = arrived + turnaround_ + std::chrono::milliseconds(o_.delayMs);
    if (due > arrived) {  // answered later; the line is read on meanwhile
      if (pendingCount_ < kMaxPending) pending_[pendingCount_++] = {due, reply};
      return;
    }
    answer(reply, arrived);
  }

  // Delayed replies whose time has come.
  void answerDue(Clock::time_point now) {
    int kept = 0;
    for (int i = 0; i < pendingCount_; ++i) {
      if (pending_[i].due <= now) answer(pending_[i].reply, pending_[i].due);
      else pending_[kept++] = pending_[i];
    }
    pendingCount_ = kept;
  }

  // The reply goes on the line at `at` (or once the line is free).
  void answer(Reply reply, Clock::time_point at) {
    const bool loss = lossOn();
    if (loss && chance(o_.noise)) sendNoise(at);
    if (loss && chance(o_.drop)) return traceBytes("out", reply, "lost");
    const bool damaged = loss && chance(o_.corrupt);
    if (damaged) alter(reply.bytes, reply.size);
    traceBytes("out", reply, damaged ? "corrupted" : "");
    pacer_.send(reply.bytes, reply.size, at);  // a line that takes nothing more loses it
  }

  // 1 to 40 random bytes, sync bytes included, as a noisy line or a babbling device makes.
  void sendNoise(Clock::time_point at) {
    uint8_t bytes[40];
    const int size = std::uniform_int_distribution<int>(1, 40)(rng_);
    for (int i = 0; i < size; ++i) {
      bytes[i] = chance(0.2) ? ctl::kFrameSync : static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng_));
    }
    if (o_.trace) std::fprintf(stderr, "out noise, %d bytes\n", size);
    pacer_.send(bytes, size, at);
  }

  void alter(uint8_t* bytes, int size) {
    const int at = std::uniform_int_distribution<int>(0, size - 1)(rng_);
    bytes[at] ^= static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 255)(rng_));
  }

  // Writes the bytes whose time has come. A console that reads nothing leaves them queued
  // (up to the pacer's room); a line that fails loses them.
  void writeDue(Clock::time_point now) {
    const uint8_t* data = nullptr;
    for (int n; (n = pacer_.dueToSend(now, data)) > 0;) {
      const ssize_t done = write(line_->fd, data, static_cast<size_t>(n));
      if (done > 0) {
        pacer_.sent(static_cast<int>(done));
      } else if (done < 0 && errno == EINTR) {
        continue;
      } else if (done < 0 && errno != EAGAIN) {
        pacer_.sent(n);
      } else {
        return;  // full: again on the next turn
      }
    }
  }

  // A reply as the node wrote it, damaged or not.
  void traceBytes(const char* way, const Reply& reply, const char* fate) const {
    if (!o_.trace) return;
    ctl::FrameParser parser;
    for (int i = 0; i < reply.size; ++i) {
      if (parser.push(reply.bytes[i])) return trace(way, parser.frame(), fate);
    }
    std::fprintf(stderr, "%s %d bytes  [%s]\n", way, reply.size, fate);
  }

  void trace(const char* way, const ctl::Frame& f, const char* fate) const {
    if (!o_.trace) return;
    std::fprintf(stderr, "%s addr %3u %s seq %3u cmd %2u len %2u", way, f.addr, f.reply ? "reply  " : "request",
                 f.seq, f.cmd, f.len);
    for (int i = 0; i < f.len; ++i) std::fprintf(stderr, " %02x", f.payload[i]);
    if (*fate) std::fprintf(stderr, "  [%s]", fate);
    std::fputc('\n', stderr);
  }

  struct Pending {
    Clock::time_point due;
    Reply reply;
  };
  static constexpr int kMaxPending = 64;

  const EmuOptions& o_;
  Pending pending_[kMaxPending];
  int pendingCount_ = 0;
  ctl::SimNode machine_;
  ctl::FrameParser parser_;
  std::mt19937 rng_;
  LinePacer pacer_;
  Clock::duration turnaround_;
  Clock::time_point start_;
  uint64_t ticks_ = 0;  // servo ticks run
  Line* line_ = nullptr;
  bool faultsRunning_ = false;   // the faults' clock has started
  Clock::time_point faultsStart_;
  long faultsFromSeen_ = 0;      // requests with the --faults-from code so far
  bool silent_ = false;
  bool stopped_ = false;         // --stop-after has been carried out
  long framesIn_ = 0;
  int lostStarts_ = 0;
};

}  // namespace

int RunEmulator(const EmuOptions& o) {
  ctl::NodeConfig node;
  ctl::SimAxisSetup setup[3];
  std::string error;
  if (!SetUpMachine(o, node, setup, error)) {
    std::fprintf(stderr, "vekbus-emu: %s\n", error.c_str());
    return 2;
  }
  Line line;
  const std::string& path = o.link.empty() ? o.device : o.link;
  const unsigned baud = LineBaud(o);
  if (!(o.link.empty() ? OpenDevice(o.device, baud, line) : OpenLink(o.link, line))) {
    std::fprintf(stderr, "vekbus-emu: %s: %s\n", path.c_str(), std::strerror(errno));
    CloseLine(line);
    return 2;
  }
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // A serial device's own hardware takes the wire's time; a pseudo-terminal is paced here.
  auto emulator = std::make_unique<Emulator>(o, node, setup, o.baud != 0 && !o.link.empty());
  std::fprintf(stderr, "vekbus-emu: serving controllers %u, %u, %u on %s\n", node.address[0], node.address[1],
               node.address[2], path.c_str());
  const int status = emulator->run(line);
  emulator->report();
  CloseLine(line);
  return status;
}
