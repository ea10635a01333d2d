// SPDX-License-Identifier: Apache-2.0
// A firmware image running in QEMU's netduinoplus2 machine (an STM32F405), its USART1 on a
// pseudo-terminal. QEMU starts halted; the test opens the terminal raw (QEMU drops what the
// firmware sends while nobody holds it open) and then lets the processor run.
//
// A real controller answers within its turnaround whatever the computer does; an emulator
// on a busy machine may not, and would fail exchanges that no board fails. So the emulator
// runs its processor and its devices in one thread (each received byte then reaches the
// firmware without a hand-over between threads: a 43-byte request is taken in a few
// milliseconds instead of tens), at a raised priority where it may (as root).
#ifndef TESTS_FIRMWARE_QEMU_MACHINE_H
#define TESTS_FIRMWARE_QEMU_MACHINE_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

// Niceness of the emulator and of the console that talks to it in the tests.
constexpr int kRaisedPriority = -10;

class QemuMachine {
 public:
  ~QemuMachine() { Stop(); }

  // Starts QEMU halted with `elf`; its monitor socket goes into `dir`. Empty when all went
  // well, else what failed.
  std::string Start(const std::string& elf, const std::string& dir) {
    monitor_ = dir + "/monitor.sock";
    unlink(monitor_.c_str());  // an earlier run's: the new one is known by appearing
    int out[2];
    if (pipe(out) != 0) return "pipe";
    pid_ = fork();
    if (pid_ == 0) {
      (void)setpriority(PRIO_PROCESS, 0, kRaisedPriority);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(out[0]);
      close(out[1]);
      const std::string mon = "unix:" + monitor_ + ",server,nowait";
      execlp("qemu-system-arm", "qemu-system-arm", "-M", "netduinoplus2", "-nographic", "-kernel",
             elf.c_str(), "-serial", "pty", "-accel", "tcg,thread=single", "-monitor", mon.c_str(), "-S",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    output_ = out[0];
    // "char device redirected to /dev/pts/N (label serial0)"
    const std::regex pts("/dev/pts/[0-9]+");
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::smatch m;
    while (!std::regex_search(text, m, pts)) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      pollfd p{output_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, left) <= 0) return "no terminal named in QEMU's output: " + text;
      char buf[256];
      const ssize_t n = read(output_, buf, sizeof buf);
      if (n <= 0) return "QEMU ended: " + text;
      text.append(buf, static_cast<size_t>(n));
    }
    pty_ = m.str();
    // The monitor socket exists once QEMU listens on it.
    for (int i = 0; i < 200 && access(monitor_.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return "";
  }

  // Opens the terminal raw and non-blocking; -1 on failure.
  int OpenLine() {
    CloseLine();
    fd_ = open(pty_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return -1;
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
    return fd_;
  }
  void CloseLine() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // A command on QEMU's monitor ("cont", "xp ..."); its answer, or "" when the monitor did
  // not take it.
  std::string Monitor(const std::string& command) {
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return "";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, monitor_.c_str(), sizeof addr.sun_path - 1);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    const std::string line = command + "\n";
    ok = ok && write(s, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // Wait for the prompt that follows the command's own echo, so it has been carried out.
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ok && std::chrono::steady_clock::now() < end) {
      pollfd p{s, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      const ssize_t n = read(s, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      const size_t at = got.find(command);
      if (at != std::string::npos && got.find("(qemu)", at) != std::string::npos) break;
    }
    close(s);
    const size_t at = got.find(command);
    return ok && at != std::string::npos ? got.substr(at + command.size()) : "";
  }

  // A 32-bit word of the machine's memory, read through the monitor without stopping it;
  // -1 when it could not be read.
  long long ReadWord(uint32_t address) {
    char command[32];
    std::snprintf(command, sizeof command, "xp /1wx 0x%08x", address);
    const std::string answer = Monitor(command);  // "00000000200001f0: 0x00001234"
    const size_t at = answer.find(": 0x");
    return at == std::string::npos ? -1 : std::stoll(answer.substr(at + 4), nullptr, 16);
  }

  void Stop() {
    CloseLine();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (output_ >= 0) close(output_);
    output_ = -1;
  }

  const std::string& pty() const { return pty_; }
  int fd() const { return fd_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  int fd_ = -1;
  std::string pty_, monitor_;
};

#endif
