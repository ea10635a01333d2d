// Homing on the simulated machine: the home switch of each axis is on above 1000 counts.
#include "tests/console/console_fixture.h"

namespace console_test {
namespace {

// "ServoSetHoming addr mode" in the order sent.
std::vector<std::string> Searches(const std::vector<TracedCommand>& trace) {
  std::vector<std::string> found;
  for (const TracedCommand& c : trace) {
    if (c.name == "ServoSetHoming") found.push_back(std::to_string(c.addr) + " " + std::to_string(c.args[0]));
  }
  return found;
}

TEST_F(ConsoleTest, HomingSearchesZXYThenMovesInsideTheUpperLimits) {
  StartUp(Answer::Yes);
  ASSERT_EQ(messages, std::vector<std::string>{"Please turn on Servo Controller Power"});
  EXPECT_EQ(Searches(trace),
            (std::vector<std::string>{"3 17", "3 33", "1 17", "1 33", "2 17", "2 33"}));
  EXPECT_EQ(run().homed, 1);
  EXPECT_EQ(run().motionState, 0);
  EXPECT_FALSE(controls().HomeForm.visible);
  EXPECT_EQ(controls().cursor, Cursor::Default);
  EXPECT_TRUE(controls().PathTimer.enabled);
  EXPECT_TRUE(controls().XOnCB.checked && controls().YOnCB.checked && controls().ZOnCB.checked);
  // 0.1 inside each upper limit (12, 9, 0.5), counted from the captured home.
  EXPECT_NEAR(Actual(1), 11.9, 0.001);
  EXPECT_NEAR(Actual(2), 8.9, 0.001);
  EXPECT_NEAR(Actual(3), 0.4, 0.001);
  // The searches ran at the jog speed of track position 20: 21/80 of each maximum velocity.
  std::vector<int32_t> searchVelocities;
  for (const TracedCommand& c : Commands("ServoLoadTraj")) {
    if (c.args[0] == 0xB2 || c.args[0] == 0xF2) searchVelocities.push_back(c.args[2]);
  }
  EXPECT_EQ(searchVelocities, (std::vector<int32_t>{17616, 17616, 35232, 35232, 35232, 35232}));
}

TEST_F(ConsoleTest, AxisStartingOnTheHomeSideSearchesOnlyTowardsMinus) {
  sim.axis[0].startCounts = 3000;  // X starts with its switch on
  StartUp(Answer::Yes);
  EXPECT_EQ(Searches(trace),
            (std::vector<std::string>{"3 17", "3 33", "1 33", "2 17", "2 33"}));
  EXPECT_EQ(run().homed, 1);
  EXPECT_NEAR(Actual(1), 11.9, 0.001);
}

TEST_F(ConsoleTest, SearchSpeedFollowsTheTrackBarAndAKeyBeforeYesIsIgnored) {
  WriteConfig();
  ConfigureSim();
  view.answer = Answer::Yes;
  view.keyPressed = true;  // pressed before homing began: discarded by the first poll
  console = std::make_unique<Console>(&view, dir_.string());
  console->SetJogTrackBarPosition(0);
  console->OKButtonClick();
  console->StartupTimerTimer();
  EXPECT_EQ(run().homed, 1);
  std::vector<TracedCommand> jogs = Commands("ServoLoadTraj");
  ASSERT_GE(jogs.size(), 4u);
  // Z first, at 1/80 of 1 in/s: trunc(32768 x 2000 x 1 x 1 / (40 x 1953.12)) = 838.
  EXPECT_EQ(jogs[3].addr, 3);
  EXPECT_EQ(jogs[3].args[2], 838);
}

// The desktop program leaves the simulated machine as VekInit finds it and asks the console
// to place the home switches from the machine file: a reversed Z (negative scale, so its
// plus jog counts down) must find its switch below count 0. Without that the search runs
// away from the switch until the operator gives up (a key press after many polls here).
TEST_F(ConsoleTest, DesktopSimulatedMachineHomesAReversedAxis) {
  for (bool follows : {true, false}) {
    SCOPED_TRACE(follows ? "switches from the machine file" : "switches left as they were");
    ini["zscale:"] = "-2000.0";
    ini["zmin:"] = "-0.5";
    ini["zmax:"] = "4.0";
    WriteConfig();
    vekbus::SimConfigure(sim);  // home switches above +1000 counts on every axis
    view.answer = Answer::Yes;
    view.onPoll = [&](int polls) { view.keyPressed = polls > 20000; };
    console = std::make_unique<Console>(&view, dir_.string());
    console->SetSimFollowsMachineFile(follows);
    console->OKButtonClick();
    console->StartupTimerTimer();
    EXPECT_EQ(run().homed, follows ? 1 : 0) << Messages();
    if (follows) {
      EXPECT_NEAR(Actual(3), -3.9, 0.001);  // 0.1 inside the upper limit, reversed
    } else {
      EXPECT_GT(view.polls, 20000) << Messages();  // searched until given up
    }
    console.reset();
    VekShutdown();
  }
}

struct HomingFailure {
  const char* name;
  // Called on every abort poll with the poll count and the console's run state.
  std::function<void(RecordingView&, int, const RunState&)> onPoll;
  std::vector<std::string> messages;  // after the power message
  std::function<void(const TracedCommand&)> onCommand = nullptr;  // after each command
  int jogTrackBar = 20;  // the search speed: 0 gives 1/80 of the axis's maximum velocity
};
void PrintTo(const HomingFailure& row, std::ostream* out) { *out << row.name; }


class HomingFailureTest : public ConsoleTest, public ::testing::WithParamInterface<HomingFailure> {};

TEST_P(HomingFailureTest, EndsHomingAndClosesTheProgram) {
  const HomingFailure& row = GetParam();
  size_t sentAtClose = 0;
  view.onClose = [&] { sentAtClose = trace.size(); };
  WriteConfig();
  sim.watchdogSeconds = 2.0;  // as every controller has it
  ConfigureSim();
  view.answer = Answer::Yes;
  console = std::make_unique<Console>(&view, dir_.string());
  console->SetJogTrackBarPosition(row.jogTrackBar);
  view.onPoll = [&](int poll) { row.onPoll(view, poll, run()); };
  onCommand = row.onCommand;
  console->OKButtonClick();
  console->StartupTimerTimer();

  std::vector<std::string> expected{"Please turn on Servo Controller Power"};
  expected.insert(expected.end(), row.messages.begin(), row.messages.end());
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(run().homed, 0);
  EXPECT_EQ(view.closes, 1);
  EXPECT_TRUE(controls().MainForm.closed);
  EXPECT_FALSE(controls().PathTimer.enabled);
  EXPECT_TRUE(controls().HomeForm.visible);  // stays shown until the program ends
  EXPECT_FALSE(console->networkOpen());
  EXPECT_EQ(trace.size(), sentAtClose) << "a command followed the shutdown";
  EXPECT_EQ(console->exitStatus(), row.messages.empty() ? 0 : 1) << "an abort is the operator's; a failure is not";
  // No stop command follows: six at start-up, three from All ON, and no velocity stop of
  // the searching axis either (it keeps the motion it was given).
  EXPECT_EQ(Commands("ServoStopMotor").size(), 9u);
  for (const TracedCommand& c : Commands("ServoLoadTraj")) {
    EXPECT_FALSE(c.args[0] == 0xB2 && c.args[2] == 0) << "velocity stop sent to " << c.addr;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HomingFailureTest,
    ::testing::Values(
        HomingFailure{"KeyDuringSearch",
                      [](RecordingView& v, int poll, const RunState&) { v.keyPressed = poll == 300; },
                      {}},
        HomingFailure{"KeyDuringFinalMove",
                      [](RecordingView& v, int, const RunState& run) {
                        v.keyPressed = run.motionState == 3;
                      },
                      {}},
        HomingFailure{"ServoDropsDuringSearch",
                      [](RecordingView&, int poll, const RunState&) {
                        if (poll == 300) vekbus::SimDropServo(3);
                      },
                      {"Homing procedure failed!"}},
        HomingFailure{"ServoDropsDuringMinusSearch",
                      [](RecordingView&, int, const RunState& run) {
                        if (run.motionState == 11) vekbus::SimDropServo(3);  // Z minus jog
                      },
                      {"Homing procedure failed!"}},
        HomingFailure{"ControllerSilentDuringSearch",
                      [](RecordingView&, int poll, const RunState&) {
                        if (poll == 300) vekbus::SimSetSilent(3, true);
                      },
                      {"VEK Communications Error!"}},
        HomingFailure{"ControllerSilentDuringFinalMove",
                      [](RecordingView&, int, const RunState& run) {
                        if (run.motionState == 3) vekbus::SimSetSilent(2, true);
                      },
                      {"VEK Communications Error!"}},
        // One exchange lost for good, the controller answering again at once: a search
        // armed but never started would wait for ever.
        HomingFailure{"SearchJogNotTaken",
                      [](RecordingView& v, int poll, const RunState&) { v.keyPressed = poll == 100000; },
                      {"VEK Communications Error!"},
                      [](const TracedCommand& c) {
                        if (c.name == "ServoSetHoming" && c.addr == 3) vekbus::SimSetSilent(3, true);
                        if (c.name == "ServoLoadTraj" && c.addr == 3 && c.result == 0) vekbus::SimSetSilent(3, false);
                      }},
        // The console heard nothing for longer than the watchdog time (a stalled computer):
        // the controller stops the axis, whose search then never captures home, or whose
        // final move reads as done short of its target.
        HomingFailure{"WatchdogStopDuringSearch",
                      [](RecordingView&, int poll, const RunState&) {
                        if (poll == 300) vekbus::SimAdvance(2.5);
                      },
                      {"Watchdog stop on Z (the controller heard no command in time): motion stopped"},
                      nullptr,
                      0},  // a slow search: still far from its switch after the stall
        HomingFailure{"WatchdogStopDuringFinalMove",
                      [](RecordingView&, int, const RunState& run) {
                        if (run.motionState == 3) vekbus::SimAdvance(2.5);  // Z has 0.4 in to go, X and Y 12 and 9
                      },
                      {"Watchdog stop on X, Y (the controller heard no command in time): motion stopped"}}),
    [](const ::testing::TestParamInfo<HomingFailure>& info) { return info.param.name; });

}  // namespace
}  // namespace console_test
