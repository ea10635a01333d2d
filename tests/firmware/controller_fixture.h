// SPDX-License-Identifier: Apache-2.0
// A controller firmware image in QEMU for a test: booted with its line held open, asked for
// its status over that line, its tick count read from its memory through QEMU's monitor, and
// tando-sim run on it or on the simulated machine "SIM" with the same machine file. Every
// wait is on the controller's own tick count or on its replies, never on the emulator's
// speed against the wall clock.
#ifndef TESTS_FIRMWARE_CONTROLLER_FIXTURE_H
#define TESTS_FIRMWARE_CONTROLLER_FIXTURE_H

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/firmware/qemu_machine.h"
#include "controller/core/frame.h"

namespace firmware_test {

constexpr uint32_t kWatchdogTicks = 3907;  // the controller's 2 s
constexpr double kCountsPerInch = 2000;    // the sample machine's scales
// Path points queued ahead: 3 s at 30 points a second, so a path outlasts the watchdog time
// when its console stops feeding it (the sample machine's 1 s would run dry first).
constexpr const char* kLongBuffer = "90";

// A contoured program of lines and arcs of both senses.
constexpr const char* kContour =
    "G17 G00 X0.5 Y0.5 Z0.1\n"
    "G01 Z0 F20\n"
    "G01 X1.5 F40\n"
    "G03 X2 Y1 I0 J0.5\n"
    "G01 Y1.5\n"
    "G02 X2.5 Y2 I0.5 J0\n"
    "G03 X2 Y2.5 I-0.5 J0\n"
    "G01 X0.5\n"
    "G02 X0.5 Y0.5 I0 J-1\n"
    "G00 Z0.2\n"
    "M30\n";

struct Outcome {
  int exitCode = -1;
  std::string err;
  QJsonObject json;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Firmware : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    std::string ini = ReadAll(std::string(TANDO_MACHINE_DIR) + "/tando.ini");
    Write("tando.ini", ini);
    Write("tando.tll", ReadAll(std::string(TANDO_MACHINE_DIR) + "/tando.tll"));
    Write("square.txt", ReadAll(std::string(TANDO_MACHINE_DIR) + "/square.txt"));
    Write("contour.nc", kContour);
  }
  void TearDown() override {
    if (console_ > 0) {
      kill(console_, SIGKILL);
      waitpid(console_, nullptr, 0);
    }
    qemu_.Stop();
  }

  std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name)) << text;
  }
  // Replaces one key's value in the machine file.
  void SetKey(const std::string& key, const std::string& value) const {
    std::string ini = ReadAll(Path("tando.ini"));
    const size_t at = ini.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    const size_t from = ini.find_first_not_of(' ', at + key.size());
    const size_t to = ini.find_first_of(" \n", from);
    ini.replace(from, to - from, value);
    Write("tando.ini", ini);
  }

  // QEMU halted, the line held open raw, then running until the controller answers.
  void Boot(const char* image = "tando-fw-qemu", uint8_t firstAddress = 1) {
    const std::string elf = std::string(FIRMWARE_DIR) + "/" + image + ".elf";
    ASSERT_EQ(qemu_.Start(elf, dir_.path().toStdString()), "");
    ticksAt_ = SymbolAddress(elf, "servo_ticks");
    ASSERT_NE(ticksAt_, 0u);
    statusAt_ = SymbolAddress(elf, "axis_status");  // the emulated controller's only
    ASSERT_GE(qemu_.OpenLine(), 0);
    ASSERT_NE(qemu_.Monitor("cont"), "");
    // QEMU notices the opened terminal within about a second; frames before that are lost.
    for (int i = 0; i < 100 && !Ask(firstAddress).valid; ++i) {
    }
    ASSERT_TRUE(Ask(firstAddress).valid) << "the controller does not answer";
  }

  static uint32_t SymbolAddress(const std::string& elf, const std::string& name) {
    FILE* nm = popen(("arm-none-eabi-nm " + elf).c_str(), "r");
    if (!nm) return 0;
    char line[256];
    uint32_t address = 0;
    while (fgets(line, sizeof line, nm)) {
      unsigned a = 0;
      char type = 0, symbol[200] = {};
      if (std::sscanf(line, "%x %c %199s", &a, &type, symbol) == 3 && name == symbol) address = a;
    }
    pclose(nm);
    return address;
  }

  // The controller's own servo tick count.
  long long Ticks() { return qemu_.ReadWord(ticksAt_); }
  // Waits (up to a minute of wall clock) until the controller has counted `ticks` more.
  void WaitTicks(long long ticks) {
    const long long until = Ticks() + ticks;
    for (int i = 0; i < 600 && Ticks() < until; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GE(Ticks(), until);
  }

  // A NoOp to `addr` on the test's own line: the status in the reply. Only while no console
  // runs: the line's replies go to whoever reads first.
  struct Status {
    bool valid = false;
    uint8_t stat = 0, aux = 0;
    int32_t pos = 0;
  };
  Status Ask(uint8_t addr) {
    ctl::Frame f;
    f.addr = addr;
    f.seq = static_cast<uint8_t>(++seq_);
    f.cmd = 1;
    uint8_t bytes[ctl::kMaxFrameBytes];
    const int size = ctl::EncodeFrame(f, bytes);
    if (write(qemu_.fd(), bytes, static_cast<size_t>(size)) != size) return {};
    ctl::FrameParser parser;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{qemu_.fd(), POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      uint8_t buf[256];
      const ssize_t n = read(qemu_.fd(), buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i) {
        if (!parser.push(buf[i])) continue;
        const ctl::Frame& r = parser.frame();
        if (!r.reply || r.addr != addr || r.seq != f.seq || r.cmd != 1 || r.len < 10) continue;
        Status s;
        s.valid = true;
        s.stat = r.payload[0];
        s.aux = r.payload[1];
        s.pos = static_cast<int32_t>(ctl::Get32(r.payload + 2));
        return s;
      }
    }
    return {};
  }

  // vekbus-emu places the simulated switches as "SIM" has them for the machine file: its
  // exit status, and what it said in `said`.
  int SetUpDevice(std::string* said = nullptr) {
    const std::string command = std::string(VEKBUS_EMU_PATH) + " --setup-device " + qemu_.pty() + " --ini " +
                                Path("tando.ini") + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char line[256];
    std::string text;
    while (fgets(line, sizeof line, p)) text += line;
    if (said) *said = text;
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void PlaceSwitches() {
    std::string said;
    ASSERT_EQ(SetUpDevice(&said), 0) << said;
  }

  // tando-sim in the fixture folder, on "SIM" or (port set) on the controller.
  Outcome Run(const std::string& options, const std::string& program, bool port) {
    return RunOn(port ? qemu_.pty() : "", options, program);
  }
  // The same on the line at `line` ("" for "SIM").
  Outcome RunOn(const std::string& line, const std::string& options, const std::string& program) {
    const std::string out = Path("out.json"), err = Path("err.txt");
    const std::string command = "cd " + dir_.path().toStdString() + " && nice -n " + std::to_string(kRaisedPriority) +
                                " " + TANDO_SIM_PATH + " --json " + options +
                                (line.empty() ? "" : " --port " + line) + " " + program + " >" + out + " 2>" + err;
    Outcome o;
    const int status = std::system(command.c_str());
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.err = ReadAll(err);
    o.json = QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(out))).object();
    return o;
  }

  // tando-sim on the controller in the background, its process kept in console_.
  void StartConsole(const std::string& options, const std::string& program) {
    console_ = fork();
    if (console_ == 0) {
      (void)setpriority(PRIO_PROCESS, 0, kRaisedPriority);
      if (chdir(dir_.path().toStdString().c_str()) != 0) _exit(127);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 1);
      const std::string args = "exec " + std::string(TANDO_SIM_PATH) + " " + options + " --port " + qemu_.pty() +
                               " " + program;
      execl("/bin/sh", "sh", "-c", args.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Waits until axis X is in path mode. Read from the controller's memory: a question on the
  // line would take replies meant for the console that shares it.
  void WaitForPath() {
    for (int i = 0; i < 600; ++i) {
      const long long status = qemu_.ReadWord(statusAt_);
      if (status >= 0 && (status & 0x4000)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    FAIL() << "no path started";
  }

  static void ExpectSameRun(const Outcome& port, const Outcome& sim) {
    ASSERT_EQ(sim.exitCode, 0) << sim.err;
    ASSERT_EQ(port.exitCode, 0) << port.err << QJsonDocument(port.json).toJson().toStdString();
    for (const char* key : {"result", "line", "blocks", "paths", "segments", "rapids"})
      EXPECT_EQ(port.json[key], sim.json[key]) << key;
    const QJsonArray simMessages = sim.json["messages"].toArray(), portMessages = port.json["messages"].toArray();
    ASSERT_EQ(portMessages.size(), simMessages.size());
    for (qsizetype i = 0; i < simMessages.size(); ++i) {
      EXPECT_EQ(portMessages[i].toObject()["text"], simMessages[i].toObject()["text"]);
      EXPECT_EQ(portMessages[i].toObject()["line"], simMessages[i].toObject()["line"]);
    }
    const QJsonArray simFinal = sim.json["final"].toObject()["machine"].toArray();
    const QJsonArray portFinal = port.json["final"].toObject()["machine"].toArray();
    ASSERT_EQ(portFinal.size(), 3);
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(portFinal[axis].toDouble(), simFinal[axis].toDouble(), 1.0001 / kCountsPerInch) << "axis " << axis;
  }

  QTemporaryDir dir_;
  QemuMachine qemu_;
  uint32_t ticksAt_ = 0, statusAt_ = 0;
  int seq_ = 0;
  pid_t console_ = -1;
};

}  // namespace firmware_test

#endif
