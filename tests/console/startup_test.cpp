// Start-up: the caution notice's OK, the one start-up tick, its failures and what a
// complete run leaves behind.
#include "tests/console/console_fixture.h"

namespace console_test {
namespace {

// Start-up shows this message before anything can fail, so every expected message list in this
// file begins with it. The failure rows leave it out and the test body puts it in front.
constexpr const char* kPower = "Please turn on Servo Controller Power";

struct StartupFailure {
  const char* name;
  // Runs before StartUp, so its edits to the settings, tool table, simulator or view are in place
  // when start-up reads them.
  std::function<void(ConsoleTest&)> arrange;
  // Also decides the expected exit status: an empty list means 0, any entry means 1.
  std::vector<std::string> messages;  // after the power message
  bool asked;                         // the homing question was asked
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// StartupFailure. With it, a failed row is reported by its name instead of as raw bytes.
void PrintTo(const StartupFailure& row, std::ostream* out) { *out << row.name; }


class StartupFailureTest : public ConsoleTest,
                           public ::testing::WithParamInterface<StartupFailure> {};

// Runs once per row. Whatever the cause, the program must close exactly once with both timers off,
// so neither a start-up tick nor a supervisor tick can follow.
TEST_P(StartupFailureTest, ShowsItsMessagesAndClosesTheProgram) {
  const StartupFailure& row = GetParam();
  row.arrange(*this);
  // Hands on the answer that arrange may have set. Of the rows below only CancelOnHomingQuestion
  // changes it.
  StartUp(view.answer);

  std::vector<std::string> expected{kPower};
  expected.insert(expected.end(), row.messages.begin(), row.messages.end());
  // Compares the whole list, so an extra, missing or reordered message fails the row.
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(view.closes, 1);
  EXPECT_TRUE(controls().MainForm.closed);
  EXPECT_FALSE(controls().PathTimer.enabled);
  EXPECT_FALSE(controls().StartupTimer.enabled);
  EXPECT_EQ(view.questions.size(), row.asked ? 1u : 0u);
  // Cancelling the homing question closes the program too, but it is the operator's choice, so
  // that row has no message and expects status 0.
  EXPECT_EQ(console->exitStatus(), row.messages.empty() ? 0 : 1) << "a failure's message ends with status 1";
  // Whatever was opened is shut down on closing: the simulated controllers are gone.
  EXPECT_FALSE(console->networkOpen());
  vekbus::AxisView v;
  EXPECT_FALSE(vekbus::SimGetAxis(1, &v));
}

// The rows stop start-up at different stages, and only the cancel row gets as far as the homing
// question. "3 servos not found" is fixed text, not a count of what is missing: it appears with
// two controllers answering, with none, and with an unusable port, and the second line carries the
// actual cause. The closing lambda turns each row's name into a test name, so names must be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rows, StartupFailureTest,
    ::testing::Values(
        StartupFailure{"IniMissing", [](ConsoleTest& t) { t.writeIni = false; },
                       {"Could not find TANDO.INI", "Could not read initialization data in TANDO.INI"},
                       false},
        StartupFailure{"IniIncomplete", [](ConsoleTest& t) { t.ini.erase("xpoff:"); },
                       {"Could not read initialization data in TANDO.INI\n\"xpoff:\" is missing"}, false},
        StartupFailure{"PortLineTooLong", [](ConsoleTest& t) { t.ini["comport:"] = std::string(300, 'c'); },
                       {"Could not read initialization data in TANDO.INI\n\"comport:\" takes a port name of at "
                        "most 255 characters, not one of 300"},
                       false},
        StartupFailure{"TllMissing", [](ConsoleTest& t) { t.writeTll = false; },
                       {"Could not find TANDO.TLL", "Could not read tool length data in TANDO.TLL"},
                       false},
        StartupFailure{"TllShort",
                       [](ConsoleTest& t) { t.tll = t.tll.substr(0, t.tll.rfind("T20")); },
                       {"Could not read tool length data in TANDO.TLL"}, false},
        StartupFailure{"TwoControllers", [](ConsoleTest& t) { t.sim.controllers = 2; },
                       {"3 servos not found\ncontrollers answered at addresses 1, 2"}, false},
        StartupFailure{"NoControllers", [](ConsoleTest& t) { t.sim.controllers = 0; },
                       {"3 servos not found\nno controller answered"}, false},
        StartupFailure{"PortMissing", [](ConsoleTest& t) { t.ini["comport:"] = "/dev/no-such-adapter"; },
                       {"3 servos not found\n/dev/no-such-adapter: No such file or directory"}, false},
        StartupFailure{"PortNotATerminal", [](ConsoleTest& t) { t.ini["comport:"] = "/dev/null"; },
                       {"3 servos not found\n/dev/null: not a serial device"}, false},
        StartupFailure{"PlannerRefusesScale", [](ConsoleTest& t) { t.ini["yscale:"] = "0.5"; },
                       {"xscale, yscale and zscale in TANDO.INI must be at least 1 count per unit"},
                       false},
        StartupFailure{"PfreqZero", [](ConsoleTest& t) { t.ini["pfreq:"] = "0"; },
                       {"bufsize and pfreq in TANDO.INI give no usable supervisor interval"}, false},
        StartupFailure{"BufsizeNegative", [](ConsoleTest& t) { t.ini["bufsize:"] = "-30"; },
                       {"bufsize and pfreq in TANDO.INI give no usable supervisor interval"}, false},
        StartupFailure{"IntervalUnderOneMs",
                       [](ConsoleTest& t) {
                         // A buffer of 1 at a rate of 1000 lasts 1 ms; a third of that is about
                         // 0.33 ms, which leaves no whole millisecond for the timer.
                         t.ini["bufsize:"] = "1";
                         t.ini["pfreq:"] = "1000";
                       },
                       {"bufsize and pfreq in TANDO.INI give no usable supervisor interval"}, false},
        StartupFailure{"AccelerationZero", [](ConsoleTest& t) { t.ini["yaccel:"] = "0"; },
                       {"xaccel, yaccel and zaccel in TANDO.INI must be above 0"}, false},
        StartupFailure{"MaximumVelocityNegative", [](ConsoleTest& t) { t.ini["zmaxvel:"] = "-1"; },
                       {"xmaxvel, ymaxvel and zmaxvel in TANDO.INI must be above 0"}, false},
        StartupFailure{"CancelOnHomingQuestion",
                       [](ConsoleTest& t) { t.view.answer = Answer::Cancel; }, {}, true}),
    [](const ::testing::TestParamInfo<StartupFailure>& info) { return info.param.name; });

// A controller that stops answering during configuration: the communication stop at the
// first command it did not take, and nothing sent after it (not the remaining configuration,
// nor the planner's set-up, whose status-items message would name the wrong cause).
TEST_F(ConsoleTest, ALineLostDuringConfigurationStopsAtTheFirstFailedCommand) {
  // With the default settings no ServoSetPhase is sent. Both X and Y need a value here, because
  // X's command triggers the silence and Y's is the one that must fail.
  ini["xpadv:"] = "12";
  ini["ypadv:"] = "12";
  // Listed in the order start-up sends them; each pass is a complete start-up that breaks one step
  // later than the previous one.
  for (const char* command : {"ServoSetIoCtrl", "ServoStopMotor", "ServoSetPhase", "ServoSetGain",
                              "ServoLoadTraj", "VekDefineStatus"}) {
    SCOPED_TRACE(command);
    // All passes share one fixture, so the trace, messages and view are reset; otherwise the close
    // count and the message list would add up from pass to pass.
    trace.clear();
    messages.clear();
    view = RecordingView{};
    bool silenced = false;
    // Y falls silent once X has taken the command; Y's is the next one.
    onCommand = [&](const TracedCommand& c) {
      // The flag makes the hook act once per pass. ServoStopMotor goes to X twice: the first call
      // silences Y, the second still succeeds, and Y's first call is then the one that fails.
      if (!silenced && c.name == command && c.addr == 1) {
        vekbus::SimSetSilent(2, true);
        silenced = true;
      }
    };
    StartUp(Answer::Yes);
    // The hook holds references to this pass's locals, so it must be removed before they go out of
    // scope.
    onCommand = nullptr;
    EXPECT_EQ(messages, (std::vector<std::string>{kPower, "VEK Communications Error!"}));
    EXPECT_TRUE(view.questions.empty());
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(console->exitStatus(), 1);
    // Stops the test here if nothing was sent, since back() on an empty vector is undefined.
    ASSERT_FALSE(trace.empty());
    const TracedCommand& last = trace.back();
    EXPECT_EQ(last.name, command);
    EXPECT_EQ(last.addr, 2);
    EXPECT_EQ(last.result, 0);
    // A result of 0 marks a command that failed. One failure in total, which is also the last
    // entry, means there was no retry and no further command.
    const int failed = static_cast<int>(std::count_if(trace.begin(), trace.end(), [](const TracedCommand& c) {
      return c.result == 0;
    }));
    EXPECT_EQ(failed, 1) << "nothing was sent after the failed command";
  }
}

// Each configuration step is finished for all three axes before the next begins. Only Y gets
// ServoSetPhase, carrying the 12 and 3 set here, and the 77 shows up in Z's gains alone. X's
// negative scale gives the same 343 in ServoLoadTraj as the other two axes.
TEST_F(ConsoleTest, ControllersAreConfiguredInAxisOrderBeforeTheQuestion) {
  ini["ypadv:"] = "12";
  ini["ypoff:"] = "3";
  ini["xscale:"] = "-2000.0";  // a negative scale still loads a positive acceleration
  ini["zkp:"] = "77";
  StartUp(Answer::No);
  ASSERT_TRUE(controls().PathTimer.enabled) << Messages();

  std::vector<std::string> sent;
  for (const TracedCommand& c : trace) {
    // The no-op commands are not part of the configuration, so they are left out of the
    // comparison.
    if (c.name == "VekNoOp") continue;
    std::string line = c.name + " " + std::to_string(c.addr);
    for (int32_t a : c.args) line += " " + std::to_string(a);
    sent.push_back(line);
    // 19 is the length of the expected list (3 + 6 + 1 + 3 + 3 + 3) and must change with it.
    // Commands sent later are not compared.
    if (sent.size() == 19) break;
  }
  std::vector<std::string> expected{
      "ServoSetIoCtrl 1 24", "ServoSetIoCtrl 2 24", "ServoSetIoCtrl 3 24",
      "ServoStopMotor 1 34", "ServoStopMotor 1 3", "ServoStopMotor 2 34", "ServoStopMotor 2 3",
      "ServoStopMotor 3 34", "ServoStopMotor 3 3",
      "ServoSetPhase 2 12 3 170",
      "ServoSetGain 1 100 1000 0 0 255 0 4000 1 0", "ServoSetGain 2 100 1000 0 0 255 0 4000 1 0",
      "ServoSetGain 3 77 1000 0 0 255 0 4000 1 0",
      "ServoLoadTraj 1 132 0 0 343 0", "ServoLoadTraj 2 132 0 0 343 0",
      "ServoLoadTraj 3 132 0 0 343 0",
      "VekDefineStatus 1 201", "VekDefineStatus 2 201", "VekDefineStatus 3 201"};
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(view.questions, std::vector<std::string>{"Do you want to execute the homing procedure?"});
  EXPECT_EQ(messages, std::vector<std::string>{kPower});
}

// Motion state -1 stands for servos not all on and 0 for idle. A file can be opened in either
// state, but motion needs 0.
TEST_F(ConsoleTest, AnsweringNoStartsTheSupervisorWithServosOffAndNotHomed) {
  StartUp(Answer::No);
  ASSERT_EQ(messages, std::vector<std::string>{kPower});
  EXPECT_FALSE(controls().WarningForm.visible);
  EXPECT_EQ(controls().PathTimer.intervalMs, 333);
  EXPECT_EQ(console->session().pathTimerIntervalMs, 333);
  EXPECT_EQ(run().homed, 0);
  EXPECT_EQ(run().motionState, -1);
  for (uint8_t addr : {1, 2, 3}) EXPECT_FALSE(Axis(addr).aux & VEK_AUX_SERVO_ON);
  EXPECT_FALSE(controls().StartButton.enabled);
  EXPECT_TRUE(controls().OpenButton.enabled);
  EXPECT_STREQ(console->positionFormat(), "%8.4f");

  // The motion controls stay off until all three servos are on and the machine is idle.
  Tick();
  EXPECT_FALSE(controls().XPlusButton.enabled);
  console->SetServoBoxChecked(AxisX, true);
  console->SetServoBoxChecked(AxisY, true);
  // Two servos out of three are not enough: the tick must leave the state at -1 and Start
  // disabled.
  Tick();
  EXPECT_EQ(run().motionState, -1);
  EXPECT_FALSE(controls().StartButton.enabled);
  console->SetServoBoxChecked(AxisZ, true);
  Tick();
  EXPECT_EQ(run().motionState, 0);
  EXPECT_TRUE(controls().StartButton.enabled);
  EXPECT_TRUE(controls().ZMinusButton.enabled);
  EXPECT_EQ(run().controlsEnabled, 1);
}

// The path feed limit is the largest of the axis velocities (2, 5, 3 gives 5), while the path
// acceleration is the smallest of the axis values (10, 4, 8 gives 4).
TEST_F(ConsoleTest, DerivedPathFeedAndAcceleration) {
  ini["xmaxvel:"] = "2";
  ini["ymaxvel:"] = "5";
  ini["zmaxvel:"] = "3";
  ini["xaccel:"] = "10";
  ini["yaccel:"] = "4";
  ini["zaccel:"] = "8";
  StartUp(Answer::No);
  EXPECT_FLOAT_EQ(console->session().config.maxPathFeed, 5.0f);
  EXPECT_FLOAT_EQ(console->session().config.pathAccel, 4.0f);
}

// The interval is bufsize / pfreq seconds, divided by 3 and cut to whole milliseconds: 30 / 60 is
// 500 ms, a third is 166.67, so 166.
TEST_F(ConsoleTest, SupervisorIntervalIsAThirdOfAFullBuffer) {
  struct Row { const char* bufsize; const char* pfreq; int intervalMs; };
  for (Row row : {Row{"30", "30", 333}, Row{"30", "60", 166}, Row{"30", "120", 83}}) {
    ini["bufsize:"] = row.bufsize;
    ini["pfreq:"] = row.pfreq;
    StartUp(Answer::No);
    EXPECT_TRUE(controls().PathTimer.enabled) << Messages();
    EXPECT_EQ(controls().PathTimer.intervalMs, row.intervalMs) << row.bufsize << "/" << row.pfreq;
    // Closes this run's console before the next pass starts another.
    console->BitBtn1Click();
  }
}

// What counts is the span of an axis, not its upper limit: z from -4 to 86 covers 90 and gets
// three decimals, y from 0 to 89.9 keeps four. One wide axis is enough to change the format.
TEST_F(ConsoleTest, WideTravelShowsThreeDecimals) {
  struct Row { const char* key; const char* min; const char* max; const char* format; };
  for (Row row : {Row{"x", "0", "90", "%8.3f"}, Row{"z", "-4", "86", "%8.3f"},
                  Row{"y", "0", "89.9", "%8.4f"}}) {
    // Starts each row from the defaults; otherwise x's span of 90 would carry over and the y row
    // would show three decimals too.
    ini = DefaultIni();
    ini[std::string(row.key) + "min:"] = row.min;
    ini[std::string(row.key) + "max:"] = row.max;
    StartUp(Answer::No);
    EXPECT_STREQ(console->positionFormat(), row.format) << row.key << " " << row.max;
    console->BitBtn1Click();
  }
  // Four decimals in eight characters: zero shows as two spaces and "0.0000".
  StartReady();
  EXPECT_STREQ(controls().XPosEdit.text, "  0.0000");
}

TEST_F(ConsoleTest, StartupRunsOnlyOnceAndOnlyAfterOk) {
  WriteConfig();
  ConfigureSim();
  // Built by hand instead of through StartUp, so the state before OK can be checked.
  console = std::make_unique<Console>(&view, dir_.string());
  console->StartupTimerTimer();  // the timer is off until OK: nothing happens
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(trace.empty());
  console->OKButtonClick();
  EXPECT_TRUE(controls().StartupTimer.enabled);
  console->StartupTimerTimer();
  EXPECT_FALSE(controls().StartupTimer.enabled);
  // The first tick has switched its own timer off, so a second call must add no command to the
  // trace and no message.
  size_t sent = trace.size();
  console->StartupTimerTimer();
  EXPECT_EQ(trace.size(), sent);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(ConsoleTest, ClosingBeforeStartupTouchesNoController) {
  WriteConfig();
  vekbus::SimConfigure(sim);
  ASSERT_EQ(VekInit("SIM", 115200), 3);  // a network the console did not open
  // Drops what VekInit itself sent, so anything in the trace afterwards comes from the console.
  trace.clear();
  console = std::make_unique<Console>(&view, dir_.string());
  console->BitBtn1Click();
  console->FormClose();  // the window's close event after Exit: harmless
  EXPECT_TRUE(controls().MainForm.closed);
  EXPECT_EQ(view.closes, 1);
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(console->controllerCount(), 0);
  // Comes after the check for an empty trace, because this call is itself a command that can be
  // traced.
  EXPECT_NE(VekNoOp(1), 0);  // no VekShutdown: it is still open
}

TEST_F(ConsoleTest, HelpOpensTheDocumentOrSaysItIsMissing) {
  StartReady();
  console->HelpButtonClick();
  EXPECT_EQ(view.documents, std::vector<std::string>{"tando.pdf"});
  // Still only the power message: opening the document successfully says nothing.
  EXPECT_EQ(messages.size(), 1u);
  view.documentOpens = false;
  console->HelpButtonClick();
  EXPECT_EQ(messages.back(), "Acrobat Reader or 'tando.pdf' not found");
  EXPECT_FALSE(controls().MainForm.closed);
}

// The view records attempts, including failed ones. The first click stops at the working
// directory's copy; the second tries that and then the installed guide, which makes three entries.
// The message appears only when both fail, and it names the plain file, not the guide's path.
TEST_F(ConsoleTest, HelpTriesTheWorkingDirectoryFirstThenTheInstalledGuide) {
  StartReady();
  const std::string guide = "/usr/share/doc/tando/tando.pdf";
  console->SetInstalledGuide(guide);
  console->HelpButtonClick();
  EXPECT_EQ(view.documents, std::vector<std::string>{"tando.pdf"});
  view.documentOpens = false;
  console->HelpButtonClick();
  EXPECT_EQ(view.documents, (std::vector<std::string>{"tando.pdf", "tando.pdf", guide}));
  EXPECT_EQ(messages.back(), "Acrobat Reader or 'tando.pdf' not found");
}

}  // namespace
}  // namespace console_test
