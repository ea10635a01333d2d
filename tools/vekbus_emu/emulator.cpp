// vekbus-emu's line handling and faults around vekbus's device node.
//
//   line ──bytes──> FrameParser ──frame──> [drop | corrupt] ──> DeviceNode ──reply──>
//   [delay] [drop | corrupt] ──bytes──> line
#include "tools/vekbus_emu/emulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "config/machine_config.h"
#include "config/simulated_machine.h"
#include "vekbus/device_node.h"
#include "vekbus/frame.h"
#include "vekbus/serial_line.h"
#include "vekbus/sim_network.h"

namespace {

constexpr unsigned kBaud = 115200;
constexpr double kWatchdogSeconds = 2.0;
constexpr int kPollMs = 5;  // the model and the watchdog run at least this often

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct Line {
  int fd = -1;       // master of the pseudo-terminal, or the device
  int slave = -1;    // kept open so the master never sees a hang-up between consoles
  std::string link;  // symbolic link to remove at the end
};

bool OpenLink(const std::string& path, Line& line) {
  line.fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line.fd < 0 || grantpt(line.fd) != 0 || unlockpt(line.fd) != 0) return false;
  const char* name = ptsname(line.fd);
  if (!name) return false;
  line.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line.slave < 0 || !vekbus::MakeRawLine(line.slave, kBaud)) return false;
  unlink(path.c_str());  // a link left by an earlier run
  if (symlink(name, path.c_str()) != 0) return false;
  line.link = path;
  return fcntl(line.fd, F_SETFL, O_NONBLOCK) == 0;
}

bool OpenDevice(const std::string& path, Line& line) {
  line.fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  return line.fd >= 0 && vekbus::MakeRawLine(line.fd, kBaud);
}

void CloseLine(Line& line) {
  if (!line.link.empty()) unlink(line.link.c_str());
  if (line.slave >= 0) close(line.slave);
  if (line.fd >= 0) close(line.fd);
  line = Line{};
}

// Controllers and their wire addresses: from the machine file, or 1, 2, 3.
bool SetUpMachine(const EmuOptions& o, vekbus::SimConfig& sim, uint8_t wire[3], std::string& error) {
  sim.clock = vekbus::Clock::Wall;
  sim.controllers = 3;
  sim.watchdogSeconds = kWatchdogSeconds;
  for (int i = 0; i < 3; ++i) wire[i] = static_cast<uint8_t>(i + 1);
  if (o.ini.empty()) return true;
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
  // Simulated at 1, 2, 3 in axis order: the switches follow the axes, not the wire.
  config.xaxis = 1, config.yaxis = 2, config.zaxis = 3;
  PlaceHomeSwitches(config, sim);
  return true;
}

class Emulator {
 public:
  Emulator(const EmuOptions& o, vekbus::SimNetwork& network, const uint8_t* wire)
      : o_(o), network_(network), node_(network, wire, 3), rng_(o.seed) {}

  int run(Line& line) {
    line_ = &line;
    uint8_t buf[256];
    while (!g_stop) {
      pollfd p{line.fd, POLLIN, 0};
      const int n = poll(&p, 1, pendingCount_ > 0 ? 1 : kPollMs);
      network_.time();  // the machine (and its watchdog) up to now
      answerDue();
      if (unplugDue()) {
        std::fprintf(stderr, "vekbus-emu: unplugged\n");
        CloseLine(line);
        return 0;
      }
      if (n < 0 && errno != EINTR) break;
      if (n <= 0 || !(p.revents & POLLIN)) continue;
      const ssize_t got = read(line.fd, buf, sizeof buf);
      if (got <= 0) continue;  // no console on the line just now
      for (ssize_t i = 0; i < got; ++i) receive(buf[i]);
    }
    return 0;
  }

  void report() const {
    std::fprintf(stderr,
                 "vekbus-emu: frames received %ld, executed %ld, repeats answered %ld, "
                 "points received %ld, points accepted %ld\n",
                 framesIn_, node_.executed(), node_.repeats(), node_.pointsReceived(), node_.pointsAccepted());
  }

 private:
  bool chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

  bool unplugDue() const {
    if (o_.unplugAfter < 0 || !heardAny_) return false;
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - firstFrame_;
    return since.count() >= o_.unplugAfter;
  }

  void receive(uint8_t byte) {
    if (!parser_.push(byte)) return;
    const vekbus::Frame f = parser_.frame();
    const uint16_t crc = parser_.crc();
    if (!heardAny_) {
      heardAny_ = true;
      firstFrame_ = std::chrono::steady_clock::now();
    }
    ++framesIn_;
    if (chance(o_.drop)) return trace("in ", f, "lost");
    if (chance(o_.corrupt)) {  // one byte altered: the CRC refuses it (see protocol notes)
      uint8_t bytes[vekbus::kMaxFrameBytes];
      const int size = vekbus::EncodeFrame(f, bytes);
      alter(bytes, size);
      vekbus::FrameParser check;
      bool valid = false;
      for (int i = 0; i < size; ++i) valid = check.push(bytes[i]);
      if (!valid) return trace("in ", f, "corrupted");
    }
    trace("in ", f, "");
    vekbus::Frame reply;
    if (!node_.handle(f, crc, reply)) return;
    if (o_.delayMs > 0) {  // answered later; the line is read on meanwhile
      if (pendingCount_ < kMaxPending) {
        pending_[pendingCount_++] = {std::chrono::steady_clock::now() + std::chrono::milliseconds(o_.delayMs), reply};
      }
      return;
    }
    answer(reply);
  }

  // Delayed replies whose time has come.
  void answerDue() {
    const auto now = std::chrono::steady_clock::now();
    int kept = 0;
    for (int i = 0; i < pendingCount_; ++i) {
      if (pending_[i].due <= now) answer(pending_[i].reply);
      else pending_[kept++] = pending_[i];
    }
    pendingCount_ = kept;
  }

  void answer(const vekbus::Frame& reply) {
    if (chance(o_.noise)) sendNoise();
    if (chance(o_.drop)) return trace("out", reply, "lost");
    uint8_t bytes[vekbus::kMaxFrameBytes];
    const int size = vekbus::EncodeFrame(reply, bytes);
    const bool damaged = chance(o_.corrupt);
    if (damaged) alter(bytes, size);
    trace("out", reply, damaged ? "corrupted" : "");
    send(bytes, size);
  }

  // 1 to 40 random bytes, sync bytes included, as a noisy line or a babbling device makes.
  void sendNoise() {
    uint8_t bytes[40];
    const int size = std::uniform_int_distribution<int>(1, 40)(rng_);
    for (int i = 0; i < size; ++i) {
      bytes[i] = chance(0.2) ? vekbus::kFrameSync : static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng_));
    }
    if (o_.trace) std::fprintf(stderr, "out noise, %d bytes\n", size);
    send(bytes, size);
  }

  void alter(uint8_t* bytes, int size) {
    const int at = std::uniform_int_distribution<int>(0, size - 1)(rng_);
    bytes[at] ^= static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 255)(rng_));
  }

  void send(const uint8_t* bytes, int size) {
    const vekbus::Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    int done = 0;
    while (done < size && std::chrono::steady_clock::now() < deadline) {
      const ssize_t n = write(line_->fd, bytes + done, static_cast<size_t>(size - done));
      if (n > 0) done += static_cast<int>(n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      else {
        pollfd p{line_->fd, POLLOUT, 0};
        poll(&p, 1, 5);
      }
    }
  }

  void trace(const char* way, const vekbus::Frame& f, const char* fate) const {
    if (!o_.trace) return;
    std::fprintf(stderr, "%s addr %3u %s seq %3u cmd %2u len %2u", way, f.addr, f.reply ? "reply  " : "request",
                 f.seq, f.cmd, f.len);
    for (int i = 0; i < f.len; ++i) std::fprintf(stderr, " %02x", f.payload[i]);
    if (*fate) std::fprintf(stderr, "  [%s]", fate);
    std::fputc('\n', stderr);
  }

  struct Pending {
    std::chrono::steady_clock::time_point due;
    vekbus::Frame reply;
  };
  static constexpr int kMaxPending = 64;

  const EmuOptions& o_;
  Pending pending_[kMaxPending];
  int pendingCount_ = 0;
  vekbus::SimNetwork& network_;
  vekbus::DeviceNode node_;
  vekbus::FrameParser parser_;
  std::mt19937 rng_;
  Line* line_ = nullptr;
  bool heardAny_ = false;
  std::chrono::steady_clock::time_point firstFrame_;
  long framesIn_ = 0;
};

}  // namespace

int RunEmulator(const EmuOptions& o) {
  vekbus::SimConfig sim;
  uint8_t wire[3];
  std::string error;
  if (!SetUpMachine(o, sim, wire, error)) {
    std::fprintf(stderr, "vekbus-emu: %s\n", error.c_str());
    return 2;
  }
  Line line;
  const std::string& path = o.link.empty() ? o.device : o.link;
  if (!(o.link.empty() ? OpenDevice(o.device, line) : OpenLink(o.link, line))) {
    std::fprintf(stderr, "vekbus-emu: %s: %s\n", path.c_str(), std::strerror(errno));
    CloseLine(line);
    return 2;
  }
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  vekbus::SimNetwork network;
  network.open(sim, kBaud);
  Emulator emulator(o, network, wire);
  std::fprintf(stderr, "vekbus-emu: serving controllers %u, %u, %u on %s\n", wire[0], wire[1], wire[2], path.c_str());
  const int status = emulator.run(line);
  emulator.report();
  CloseLine(line);
  return status;
}
