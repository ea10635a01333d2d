// A console on the simulated machine in virtual time, driven as an operator would: a
// recording view answers the homing question and the file dialog, counts polls and key
// presses, and the messages and the controllers' command trace are recorded.
#ifndef TESTS_CONSOLE_CONSOLE_FIXTURE_H
#define TESTS_CONSOLE_CONSOLE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "config/simulated_machine.h"
#include "console/console.h"
#include "vekbus/sim.h"
#include "vekbus/vekbus.h"

namespace console_test {

// The simulated machine's description: 2000 counts per inch on every axis, X and Y at
// 2 in/s, Z at 1 in/s, accelerations 10 in/s^2, limits X -0.5..12, Y -0.5..9, Z -4..0.5.
// Keys can be replaced or removed for one test.
inline std::map<std::string, std::string> DefaultIni() {
  return {
      {"xaxis:", "1"}, {"yaxis:", "2"}, {"zaxis:", "3"}, {"bufsize:", "30"}, {"pfreq:", "30"},
      {"xscale:", "2000.0"}, {"yscale:", "2000.0"}, {"zscale:", "2000.0"},
      {"xaccel:", "10.0"}, {"yaccel:", "10.0"}, {"zaccel:", "10.0"},
      {"xmaxvel:", "2.0"}, {"ymaxvel:", "2.0"}, {"zmaxvel:", "1.0"},
      {"xmin:", "-0.5"}, {"ymin:", "-0.5"}, {"zmin:", "-4.0"},
      {"xmax:", "12.0"}, {"ymax:", "9.0"}, {"zmax:", "0.5"},
      {"xkp:", "100"}, {"xkd:", "1000"}, {"xki:", "0"}, {"xil:", "0"}, {"xol:", "255"},
      {"xcl:", "0"}, {"xel:", "4000"}, {"xsr:", "1"}, {"xdc:", "0"},
      {"xpadv:", "0"}, {"xpoff:", "0"},
      {"ykp:", "100"}, {"ykd:", "1000"}, {"yki:", "0"}, {"yil:", "0"}, {"yol:", "255"},
      {"ycl:", "0"}, {"yel:", "4000"}, {"ysr:", "1"}, {"ydc:", "0"},
      {"ypadv:", "0"}, {"ypoff:", "0"},
      {"zkp:", "100"}, {"zkd:", "1000"}, {"zki:", "0"}, {"zil:", "0"}, {"zol:", "255"},
      {"zcl:", "0"}, {"zel:", "4000"}, {"zsr:", "1"}, {"zdc:", "0"},
      {"zpadv:", "0"}, {"zpoff:", "0"},
      {"maxang:", "3.0"}, {"comport:", "SIM"},
      {"xiotype:", "24"}, {"yiotype:", "24"}, {"ziotype:", "24"},
  };
}

// Tool 2 is 1.25 long; the others 0.
inline std::string DefaultTll() {
  std::string text;
  for (int tool = 1; tool <= 20; ++tool) {
    text += "T" + std::to_string(tool) + ": " + (tool == 2 ? "1.25" : "0.0") + "\n";
  }
  return text;
}

struct TracedCommand {
  std::string name;
  int addr;
  std::vector<int32_t> args;
  int npoints;
  int32_t lastPoint;  // ServoAddPathpoints: the last point of the batch
  int result;         // what the call returned
};

class RecordingView : public ConsoleView {
 public:
  void ControlsChanged(const Controls&) override { ++controlsChanged; }
  Answer AskYesNoCancel(const char* text) override {
    questions.push_back(text);
    return answer;
  }
  std::optional<std::string> ChooseProgramFile() override { return programFile; }
  bool OpenDocument(const char* path) override {
    documents.push_back(path);
    return documentOpens;
  }
  void CloseMainWindow() override {
    ++closes;
    if (onClose) onClose();
  }
  bool PollInput() override {
    ++polls;
    if (onPoll) onPoll(polls);
    bool pressed = keyPressed;
    keyPressed = false;
    return pressed;
  }

  Answer answer = Answer::No;
  std::optional<std::string> programFile;
  bool documentOpens = true;
  bool keyPressed = false;                 // a key press waiting for the next poll
  std::function<void(int)> onPoll;         // called with the poll count before answering
  std::function<void()> onClose;
  std::vector<std::string> questions, documents;
  int controlsChanged = 0, closes = 0, polls = 0;
};

class ConsoleTest : public ::testing::Test {
 public:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tando_console_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ini = DefaultIni();
    tll = DefaultTll();
    sim.clock = vekbus::Clock::Virtual;
    VekSetMessageHandler(&ConsoleTest::RecordMessage, this);
    vekbus::SimSetTrace([this](const vekbus::Command& c) { Record(c); });
  }

  void TearDown() override {
    vekbus::SimSetTrace({});
    VekSetMessageHandler(nullptr, nullptr);
    console.reset();  // closes nothing by itself; shut the network for the next test
    VekShutdown();
    std::filesystem::remove_all(dir_);
  }

  // Writes the files, creates the console and presses OK on the caution notice; the
  // start-up tick runs with the homing question answered by `answer`.
  void StartUp(Answer answer = Answer::No) {
    WriteConfig();
    ConfigureSim();
    view.answer = answer;
    console = std::make_unique<Console>(&view, dir_.string());
    console->OKButtonClick();
    console->StartupTimerTimer();
  }

  // Start-up without homing, all servos on, and one tick so the controls are enabled.
  void StartReady() {
    StartUp(Answer::No);
    ASSERT_TRUE(console->controls().PathTimer.enabled) << Messages();
    console->AllOnButtonClick();
    Tick();
  }

  // The simulated machine as the written machine file describes it (home switches on
  // each axis's positive side), then `sim` as the test set it.
  void ConfigureSim() {
    MachineConfig config{};
    if (writeIni && ReadMachineConfig(config, (dir_ / "tando.ini").c_str()) == 0) {
      PlaceHomeSwitches(config, sim);
    }
    vekbus::SimConfigure(sim);
  }

  void WriteConfig() {
    if (writeIni) {
      std::ofstream out(dir_ / "tando.ini");
      for (const auto& [key, value] : ini) out << key << ' ' << value << '\n';
    }
    if (writeTll) std::ofstream(dir_ / "tando.tll") << tll;
  }

  // Loads a program through the Open button.
  void Load(const std::string& text) {
    std::filesystem::path file = dir_ / "program.txt";
    std::ofstream(file) << text;
    view.programFile = file.string();
    console->OpenButtonClick();
  }

  // One supervisor tick, then the machine runs for one interval.
  void Tick() {
    console->PathTimerTimer();
    vekbus::SimAdvance(console->controls().PathTimer.intervalMs / 1000.0);
  }

  // Ticks until done() holds; false when it did not within maxTicks.
  bool TickUntil(const std::function<bool()>& done, int maxTicks = 2000) {
    for (int i = 0; i < maxTicks; ++i) {
      if (done()) return true;
      Tick();
    }
    return done();
  }

  bool Idle() const {
    const RunState& run = console->session().run;
    return run.motionState == 0 && run.programRunning == 0;
  }

  bool RunToEnd(int maxTicks = 2000) {
    return TickUntil([&] { return Idle(); }, maxTicks);
  }

  // Axis position in length units (2000 counts per unit).
  static double Actual(uint8_t addr) {
    vekbus::AxisView v{};
    EXPECT_TRUE(vekbus::SimGetAxis(addr, &v));
    return v.actual / 2000.0;
  }
  static vekbus::AxisView Axis(uint8_t addr) {
    vekbus::AxisView v{};
    EXPECT_TRUE(vekbus::SimGetAxis(addr, &v));
    return v;
  }

  std::vector<TracedCommand> Commands(const std::string& name) const {
    std::vector<TracedCommand> found;
    for (const TracedCommand& c : trace) {
      if (c.name == name) found.push_back(c);
    }
    return found;
  }

  std::string Messages() const {
    std::string all;
    for (const std::string& m : messages) all += "[" + m + "]";
    return all;
  }

  RunState& run() { return console->session().run; }
  ProgramBuffer& program() { return console->session().program; }
  const Controls& controls() const { return console->controls(); }

  std::map<std::string, std::string> ini;
  std::string tll;
  bool writeIni = true, writeTll = true;
  vekbus::SimConfig sim;
  RecordingView view;
  std::unique_ptr<Console> console;
  std::vector<std::string> messages;
  std::function<void(const std::string&)> onMessage;  // while the box is open
  std::vector<TracedCommand> trace;
  std::function<void(const TracedCommand&)> onCommand;  // after each command's exchange
  std::filesystem::path dir_;

 private:
  static void RecordMessage(const char* text, int, void* user) {
    auto* test = static_cast<ConsoleTest*>(user);
    test->messages.emplace_back(text);
    if (test->onMessage) test->onMessage(text);
  }
  void Record(const vekbus::Command& c) {
    TracedCommand t{c.name, c.addr, std::vector<int32_t>(c.args, c.args + c.nargs), c.npoints,
                    c.npoints > 0 && c.points ? c.points[c.npoints - 1] : 0, c.result};
    trace.push_back(t);
    if (onCommand) onCommand(t);
  }
};

}  // namespace console_test

#endif
