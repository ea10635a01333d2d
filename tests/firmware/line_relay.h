// SPDX-License-Identifier: Apache-2.0
// A line relay between a console and a controller: a pseudo-terminal for the console on one
// side, the controller's line on the other, and a thread that finds the frames going each
// way and passes each on whole, loses it, or alters one of its bytes, with the same chances
// in each direction. The choices are seeded, so a failing run can be replayed. Bytes the
// controller's side does not take at once wait in order (an emulator takes its input
// slowly).
#ifndef TESTS_FIRMWARE_LINE_RELAY_H
#define TESTS_FIRMWARE_LINE_RELAY_H

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <thread>

#include "controller/core/frame.h"

class LineRelay {
 public:
  struct Faults {
    double drop = 0;     // chance that a frame is lost
    double corrupt = 0;  // chance that a frame arrives with one byte altered
  };
  struct Counts {  // frames
    long passed = 0, dropped = 0, corrupted = 0;
  };

  ~LineRelay() { Stop(); }

  // Relays between a new pseudo-terminal, linked at `link`, and `device` (non-blocking, kept
  // open by the caller). False when the terminal cannot be made.
  bool Start(int device, const std::string& link, Faults faults, unsigned seed) {
    device_ = device;
    faults_ = faults;
    rng_.seed(seed);
    console_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (console_ < 0 || grantpt(console_) != 0 || unlockpt(console_) != 0) return false;
    const char* name = ptsname(console_);
    if (!name) return false;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);  // held: no hang-up between consoles
    if (slave_ < 0) return false;
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    if (fcntl(console_, F_SETFL, O_NONBLOCK) != 0) return false;
    unlink(link.c_str());
    if (symlink(name, link.c_str()) != 0) return false;
    link_ = link;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  void Stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    if (!link_.empty()) unlink(link_.c_str());
    link_.clear();
    if (slave_ >= 0) close(slave_);
    if (console_ >= 0) close(console_);
    slave_ = console_ = -1;
  }

  const std::string& link() const { return link_; }
  // Counts of both directions; read once the relay has stopped.
  Counts toDevice() const { return toDevice_.counts; }
  Counts toConsole() const { return toConsole_.counts; }

 private:
  struct Way {
    int from = -1, to = -1;
    ctl::FrameParser parser;
    std::deque<uint8_t> waiting;
    Counts counts;
  };

  void Run() {
    toDevice_.from = console_, toDevice_.to = device_;
    toConsole_.from = device_, toConsole_.to = console_;
    while (!stop_) {
      pollfd p[2] = {{console_, POLLIN, 0}, {device_, POLLIN, 0}};
      for (int i = 0; i < 2; ++i) {
        if (!way(i).waiting.empty()) p[1 - i].events |= POLLOUT;
      }
      if (poll(p, 2, 5) < 0 && errno != EINTR) return;
      Take(toDevice_);
      Take(toConsole_);
      Give(toDevice_);
      Give(toConsole_);
    }
  }
  Way& way(int i) { return i == 0 ? toDevice_ : toConsole_; }

  void Take(Way& w) {
    uint8_t buf[256];
    const ssize_t n = read(w.from, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) {
      if (!w.parser.push(buf[i])) continue;
      const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
      if (r < faults_.drop) {
        ++w.counts.dropped;
        continue;
      }
      uint8_t frame[ctl::kMaxFrameBytes];
      const int size = ctl::EncodeFrame(w.parser.frame(), frame);
      if (r < faults_.drop + faults_.corrupt) {
        frame[std::uniform_int_distribution<int>(0, size - 1)(rng_)] ^=
            static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 255)(rng_));
        ++w.counts.corrupted;
      } else {
        ++w.counts.passed;
      }
      w.waiting.insert(w.waiting.end(), frame, frame + size);
    }
  }

  void Give(Way& w) {
    while (!w.waiting.empty()) {
      uint8_t buf[256];
      size_t n = 0;
      for (auto it = w.waiting.begin(); it != w.waiting.end() && n < sizeof buf; ++it) buf[n++] = *it;
      const ssize_t done = write(w.to, buf, n);
      if (done <= 0) return;  // full (or no console just now): again on the next turn
      w.waiting.erase(w.waiting.begin(), w.waiting.begin() + done);
    }
  }

  int device_ = -1, console_ = -1, slave_ = -1;
  std::string link_;
  Faults faults_;
  std::mt19937 rng_;
  Way toDevice_, toConsole_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

#endif
