// Running programs: the supervisor's passes, Start, Step, Stop Next, Feed Hold, Resume,
// Abort, the overrides, and the stops on limits, servos and lost controllers.
#include <algorithm>
#include <set>

#include "tests/console/console_fixture.h"

namespace console_test {
namespace {

// What one tick left behind.
struct TickRecord {
  int line, motion, dwell, running;
  std::string x;
  bool contouring;
};

class RunTest : public ConsoleTest {
 public:
  // Ticks until idle and records each tick.
  std::vector<TickRecord> Record(int maxTicks = 2000) {
    std::vector<TickRecord> ticks;
    for (int i = 0; i < maxTicks && !(i > 0 && Idle()); ++i) {
      Tick();
      const InterpreterState& interp = console->session().interp;
      ticks.push_back({program().currentLine, run().motionState, interp.dwellTicks,
                       run().programRunning, controls().XPosEdit.text,
                       controls().ContouringCB.checked});
    }
    return ticks;
  }

  // Loads the program, starts it and ticks until X has passed x.
  void StartAndRunPastX(const char* text, double x) {
    Load(text);
    console->StartButtonClick();
    ASSERT_TRUE(TickUntil([&] { return Actual(1) > x; }));
  }
};

constexpr const char* kProfile =
    "(profile: rapids, contoured lines and arcs, a tool change, a dwell)\n"
    "G17 G00 X1 Y1 Z0.2\n"   // 1
    "G01 Z-0.1 F20\n"        // 2
    "M21\n"                  // 3
    "G01 X2 F30\n"           // 4
    "G03 X2.5 Y1.5 I0 J0.5\n"  // 5
    "G01 Y2\n"               // 6
    "G02 X3 Y2.5 I0.5 J0\n"  // 7
    "M22\n"                  // 8
    "M06 T2\n"               // 9
    "G04 P1\n"               // 10
    "G00 Z0.2\n"             // 11
    "G00 X0 Y0\n"            // 12
    "M30\n";                 // 13

TEST_F(RunTest, ProgramRunsToItsEndWithListingAndDisplaysFollowing) {
  StartReady();
  Load(kProfile);
  ASSERT_EQ(program().lineCount, 14);
  EXPECT_EQ(controls().GList.count, 7);
  EXPECT_STREQ(controls().GList.rows[1], "G17 G00 X1 Y1 Z0.2");

  console->StartButtonClick();
  EXPECT_FALSE(controls().StartButton.enabled);
  EXPECT_FALSE(controls().OpenButton.enabled);
  std::vector<TickRecord> first = Record();
  // The tool change stops the run with its message; the operator starts it again.
  ASSERT_EQ(messages.back(), "Change tool to T2");
  EXPECT_EQ(program().currentLine, 10);
  EXPECT_EQ(controls().GList.selectedRow, 3);
  EXPECT_STREQ(controls().GList.rows[3], "G04 P1");
  EXPECT_NEAR(Actual(1), 3.0, 0.001);
  EXPECT_NEAR(Actual(2), 2.5, 0.001);
  EXPECT_NEAR(Actual(3), -0.1, 0.001);
  EXPECT_STREQ(controls().XPosEdit.text, "  3.0000");
  EXPECT_STREQ(controls().ZPosEdit.text, " -0.1000");
  Tick();  // the next tick shows the new tool and enables the controls again
  EXPECT_STREQ(controls().ToolNumEdit.text, "2");
  EXPECT_STREQ(controls().ToolLenEdit.text, "0.0000");  // M06 keeps the length offset
  EXPECT_TRUE(controls().StartButton.enabled);

  // Paths: Z down (contouring still off), then X2, whose new feed begins the contour, and
  // the arc, line and arc joined to it.
  int paths = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    if (first[i].motion == 1 && (i == 0 || first[i - 1].motion != 1)) ++paths;
  }
  EXPECT_EQ(paths, 2);
  bool sawContouring = false;
  for (const TickRecord& t : first) sawContouring = sawContouring || t.contouring;
  EXPECT_TRUE(sawContouring);
  EXPECT_FALSE(controls().ContouringCB.checked);  // M22 cleared it

  console->StartButtonClick();
  std::vector<TickRecord> second = Record();
  EXPECT_EQ(messages.size(), 2u) << Messages();  // M30 ends silently
  EXPECT_EQ(program().currentLine, 0);
  EXPECT_EQ(controls().GList.selectedRow, 0);
  EXPECT_NEAR(Actual(1), 0.0, 0.001);
  EXPECT_NEAR(Actual(2), 0.0, 0.001);
  EXPECT_NEAR(Actual(3), 0.2, 0.001);
  EXPECT_STREQ(controls().XPosEdit.text, "  0.0000");
  EXPECT_STREQ(controls().ZPosEdit.text, "  0.2000");
  // G04 P1 at 333 ms a tick: three ticks of dwell, then the rapid of line 11 starts.
  ASSERT_GE(second.size(), 4u);
  EXPECT_EQ(second[0].line, 11);
  EXPECT_EQ(second[0].dwell, 3);
  EXPECT_EQ(second[1].dwell, 2);
  EXPECT_EQ(second[2].dwell, 1);
  EXPECT_EQ(second[2].motion, 0);
  EXPECT_EQ(second[3].dwell, 0);
  EXPECT_EQ(second[3].motion, 3);
  EXPECT_EQ(second[3].line, 12);
  // The X display followed the move back to 0.
  std::set<std::string> shown;
  for (const TickRecord& t : second) shown.insert(t.x);
  EXPECT_GT(shown.size(), 3u);
  // Idle again: the next tick enables the controls.
  Tick();
  EXPECT_TRUE(controls().OpenButton.enabled);
  EXPECT_TRUE(controls().XPlusButton.enabled);
  // Cancelling the file dialog keeps the program.
  view.programFile.reset();
  console->OpenButtonClick();
  EXPECT_EQ(program().lineCount, 14);
}

TEST_F(RunTest, NonMotionBlocksRunInOneTickAndStopSilently) {
  StartReady();
  Load("G17\nG18\nG19\n(comment)\nG17\n");
  console->StartButtonClick();
  Tick();
  EXPECT_EQ(run().programRunning, 0);
  EXPECT_EQ(program().currentLine, 5);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(RunTest, StartAtTheEndReportsTheEnd) {
  StartReady();
  console->StartButtonClick();  // nothing loaded: lineCount 0
  Tick();
  EXPECT_EQ(messages.back(), "At end of G-Code program.");
  EXPECT_EQ(run().programRunning, 0);

  Load("G00 X0.1\n");
  console->StepButtonClick();
  ASSERT_TRUE(RunToEnd());
  Tick();
  console->StartButtonClick();
  Tick();
  EXPECT_EQ(messages.back(), "At end of G-Code program.");
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_EQ(run().programRunning, 0);
}

TEST_F(RunTest, ContourStillPendingAtTheLastLineIsRun) {
  StartReady();
  Load("M21\nG01 X1 F60\nG01 X2\nG01 X3\n");
  console->StartButtonClick();
  ASSERT_TRUE(RunToEnd());
  ASSERT_TRUE(RunToEnd());  // the M21 pass, then the rest
  EXPECT_EQ(program().currentLine, 4);
  EXPECT_EQ(console->session().interp.pathPending, 0);
  EXPECT_NEAR(Actual(1), 3.0, 0.001);
  EXPECT_EQ(messages.size(), 1u) << Messages();
}

TEST_F(RunTest, BlockErrorStopsTheRunOnTheFailingLine) {
  StartReady();
  Load("G00 X0.5\nG01 X1\nG00 X0\n");  // loading clears the feed: line 1 has none
  console->StartButtonClick();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(messages.back(), "No feedrate specified");
  EXPECT_EQ(program().currentLine, 1);
  EXPECT_NEAR(Actual(1), 0.5, 0.001);
}

TEST_F(RunTest, StepRunsOneBlockAtATime) {
  StartReady();
  Load("G00 X0.5\nG01 X1 F60\nM30\n");
  console->StepButtonClick();
  EXPECT_EQ(program().currentLine, 1);
  EXPECT_EQ(run().motionState, 3);
  EXPECT_EQ(run().programRunning, 0);
  EXPECT_TRUE(controls().StartButton.enabled);  // Step leaves the controls alone
  console->StepButtonClick();                   // a move is in progress: nothing
  EXPECT_EQ(program().currentLine, 1);
  ASSERT_TRUE(RunToEnd());
  console->StepButtonClick();
  EXPECT_EQ(program().currentLine, 2);
  EXPECT_EQ(run().motionState, 1);
  ASSERT_TRUE(RunToEnd());
  EXPECT_NEAR(Actual(1), 1.0, 0.001);
  console->StepButtonClick();  // M30: back to the first line, as in a run
  EXPECT_EQ(program().currentLine, 0);
  EXPECT_EQ(controls().GList.selectedRow, 0);

  // A rejected line: no message, the line stays.
  Load("G02 X2 Y1\n");
  console->StepButtonClick();
  EXPECT_EQ(program().currentLine, 0);
  EXPECT_EQ(messages.size(), 1u);

  // The last line advances to the end without redrawing; the next Step reports the end.
  Load("G17\nG00 X0.2\n");
  console->StepButtonClick();
  console->StepButtonClick();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(program().currentLine, 2);
  EXPECT_EQ(controls().GList.selectedRow, 1);
  console->StepButtonClick();
  EXPECT_EQ(messages.back(), "At end of G-Code program.");
}

TEST_F(RunTest, StepDoesNothingWhileAHoldIsInEffect) {
  StartReady();
  Load("G00 X4\nG01 X0 F60\n");
  console->StepButtonClick();
  ASSERT_TRUE(TickUntil([&] { return Actual(1) > 1.0; }));
  console->FeedholdButtonClick();
  ASSERT_TRUE(TickUntil([&] { return run().motionState == 0; }));
  size_t sent = trace.size();
  console->StepButtonClick();  // the held rapid is at rest, but the hold is in effect
  EXPECT_EQ(program().currentLine, 1);
  EXPECT_EQ(run().motionState, 0);
  EXPECT_EQ(trace.size(), sent);
  console->ResumeButtonClick();  // the rapid is finished first
  ASSERT_TRUE(RunToEnd());
  EXPECT_NEAR(Actual(1), 4.0, 0.001);
  console->StepButtonClick();  // and only then the next block runs, at its feed
  EXPECT_EQ(program().currentLine, 2);
  ASSERT_TRUE(RunToEnd());
  EXPECT_NEAR(Actual(1), 0.0, 0.001);
}

// The motion mode carried over blocks without one ends with the program: after each of
// these a line holding only Y2 moves nothing.
TEST_F(RunTest, CarriedMotionModeEndsWithLoadM30ResetAndABlockError) {
  StartReady();
  struct Row {
    const char* name;
    const char* program;  // stops on an M code, having rapided, before Y2 runs again
    void (Console::*then)();
  };
  for (const Row& row : {Row{"M30, Start", "Y2\nM00\nG00 X1 Y0\nM30\n", nullptr},
                         Row{"Reset, Start", "Y2\nM00\nG00 X1 Y0\nM00\n", &Console::ResetButtonClick},
                         Row{"refused block, typed line", "M00\nG00 X1\nG00 Y\n",
                             &Console::ExecuteButtonClick}}) {
    SCOPED_TRACE(row.name);
    Load(row.program);
    for (int start = 0; start < 2; ++start) {
      console->StartButtonClick();
      ASSERT_TRUE(RunToEnd());
      Tick();
    }
    ASSERT_NEAR(Actual(1), 1.0, 0.001);
    ASSERT_NEAR(Actual(2), 0.0, 0.001);
    console->SetImmediateEditText("Y2");
    if (row.then) (console.get()->*row.then)();
    if (row.then != &Console::ExecuteButtonClick) console->StartButtonClick();
    ASSERT_TRUE(RunToEnd());
    EXPECT_NEAR(Actual(2), 0.0, 0.001);
    EXPECT_EQ(program().currentLine, 2);
    console->SetImmediateEditText("G00 X0 Y0");
    Tick();
    console->ExecuteButtonClick();
    ASSERT_TRUE(RunToEnd());
    Tick();
  }
  // Opening a program forgets the mode of the one before.
  Load("G00 X1\n");
  console->StartButtonClick();
  ASSERT_TRUE(RunToEnd());
  Tick();
  Load("Y2\n");
  ASSERT_EQ(program().lineCount, 1);
  console->StartButtonClick();
  ASSERT_TRUE(RunToEnd());
  EXPECT_NEAR(Actual(2), 0.0, 0.001);
}

// A program's distance mode ends with it: after M30, Reset G-Code and opening a program, a
// typed G0 X1 goes to X 1 again, not one further.
TEST_F(RunTest, IncrementalModeEndsWithM30ResetAndLoad) {
  StartReady();
  for (const std::string then : {"M30", "Reset", "Load"}) {
    SCOPED_TRACE(then);
    Load("G91\nG0 X1\nX1\n" + std::string(then == "M30" ? "M30\n" : "M0\n"));
    console->StartButtonClick();
    ASSERT_TRUE(RunToEnd());
    Tick();
    ASSERT_NEAR(Actual(1), 2.0, 0.001);
    if (then == "Reset") console->ResetButtonClick();
    if (then == "Load") Load("M0\n");
    console->SetImmediateEditText("G0 X1");
    console->ExecuteButtonClick();
    ASSERT_TRUE(RunToEnd());
    EXPECT_NEAR(Actual(1), 1.0, 0.001);
    Tick();
    console->SetImmediateEditText("G90 G0 X0");
    console->ExecuteButtonClick();
    ASSERT_TRUE(RunToEnd());
    Tick();
  }
}

// Every Start reads the commanded counts back into the program's coordinates; the next
// rapid must command the same counts again, not one fewer each time.
TEST_F(RunTest, RestartsDoNotCreepAnAxis) {
  StartReady();
  Load("G0 X0 Y0 Z-0.011\nM0\nG0 X1\nM0\nG0 X2\nM0\nG0 X3\nM0\nG0 X0\n");
  while (program().currentLine < program().lineCount) {
    console->StartButtonClick();
    ASSERT_TRUE(RunToEnd());
    Tick();
  }
  EXPECT_EQ(Axis(3).actual, -22);  // -0.011 x 2000
  for (const TracedCommand& move : Commands("ServoLoadTraj")) {
    if (move.addr == 3 && move.args[0] == 0x93) {
      EXPECT_EQ(move.args[1], -22);
    }
  }
}

TEST_F(RunTest, CancelledOpenKeepsProgramLineListingAndFeed) {
  StartReady();
  Load("G01 X0.5 F60\nG00 X0\nM30\n");
  console->StepButtonClick();
  ASSERT_TRUE(RunToEnd());
  Tick();
  const Controls before = controls();
  view.programFile.reset();  // the dialog is cancelled
  console->OpenButtonClick();
  EXPECT_EQ(program().lineCount, 3);
  EXPECT_EQ(program().currentLine, 1);
  EXPECT_STREQ(program().Line(1), "G00 X0");
  EXPECT_EQ(controls().GList.count, before.GList.count);
  EXPECT_EQ(controls().GList.selectedRow, before.GList.selectedRow);
  EXPECT_STREQ(controls().GList.rows[0], before.GList.rows[0]);
  EXPECT_FLOAT_EQ(console->session().interp.feedPerSecond, 1.0f);
}

TEST_F(RunTest, StartAfterAnM30InTheMiddleRunsFromTheFirstLine) {
  StartReady();
  Load("G00 X1\nM30\nG00 X2\n");
  console->StartButtonClick();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(program().currentLine, 0);
  console->SetImmediateEditText("G00 X0.5");
  Tick();
  console->ExecuteButtonClick();
  ASSERT_TRUE(RunToEnd());
  Tick();
  console->StartButtonClick();  // the first line again, up to the M30
  ASSERT_TRUE(RunToEnd());
  EXPECT_NEAR(Actual(1), 1.0, 0.001);
  EXPECT_EQ(Axis(1).maxActual, 2000);  // line 3 never ran
  EXPECT_EQ(program().currentLine, 0);
}

// A message box lets ticks through while it is open: by the time a stop's message shows,
// the run is stopped and nothing pending, so those ticks start no block and no motion.
TEST_F(RunTest, StopsClearTheRunBeforeTheirMessage) {
  struct Row {
    const char* message;
    const char* program;
    bool homed, contouring, runTwice;
  };
  for (const Row& row : {Row{"Invalid arc data", "G01 X0.5 F60\nG01 X1\nG02 X2 Y1\nG00 X0\n", false, true, false},
                         Row{"At end of G-Code program.", "G00 X0.5\n", false, false, true},
                         Row{"Programmed move exceeds the range of motion", "G00 X13\nG00 X5\n", true,
                             false, false}}) {
    SCOPED_TRACE(row.message);
    if (row.homed) {
      StartUp(Answer::Yes);
      Tick();
    } else {
      StartReady();
    }
    console->SetContouringChecked(row.contouring);
    Load(row.program);
    bool inBox = false;
    int running = -1, pending = -1, line = -1;
    size_t sentInBox = 0;
    onMessage = [&](const std::string& text) {
      if (inBox || text != row.message) return;
      inBox = true;
      running = run().programRunning;
      pending = console->session().interp.pathPending;
      line = program().currentLine;
      size_t before = Commands("ServoLoadTraj").size() + Commands("ServoInitPath").size();
      for (int i = 0; i < 3; ++i) Tick();
      sentInBox = Commands("ServoLoadTraj").size() + Commands("ServoInitPath").size() - before;
      inBox = false;
    };
    for (int start = 0; start < (row.runTwice ? 2 : 1); ++start) {
      console->StartButtonClick();
      ASSERT_TRUE(TickUntil([&] { return Idle(); }));
      Tick();
    }
    EXPECT_EQ(running, 0);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(sentInBox, 0u);
    EXPECT_EQ(program().currentLine, line);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), row.message), 1) << Messages();
    onMessage = nullptr;
    console.reset();
    VekShutdown();
    messages.clear();
    trace.clear();
  }
}

TEST_F(RunTest, StopNextLetsTheMoveFinishAndStartsNothingMore) {
  StartReady();
  Load("G00 X2\nG00 X0\n");
  console->StartButtonClick();
  Tick();
  ASSERT_EQ(run().motionState, 3);
  console->StopButtonClick();
  ASSERT_TRUE(RunToEnd());
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_NEAR(Actual(1), 2.0, 0.001);
  EXPECT_EQ(program().currentLine, 1);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(RunTest, FeedHoldDuringAPathHoldsItUntilResume) {
  StartReady();
  StartAndRunPastX("G01 X6 F60\nG00 Y1\n", 0.5);
  Tick();
  double from = Actual(1);
  for (int i = 0; i < 3; ++i) Tick();
  const double atFullFeed = Actual(1) - from;  // three ticks at 100 %
  console->FeedholdButtonClick();
  EXPECT_EQ(run().feedHoldState, 1);
  EXPECT_EQ(run().programRunning, 1);
  console->FeedholdButtonClick();  // a second hold changes nothing
  EXPECT_EQ(run().feedHoldState, 1);
  for (int i = 0; i < 10; ++i) Tick();
  double heldAt = Actual(1);
  EXPECT_LT(heldAt, 3.5);
  console->FeedrateUDClick(UpDownButton::Up);  // shows now, applies at Resume
  EXPECT_STREQ(controls().FeedrateEdit.text, "110%");
  // At rest the held path streams nothing; each tick only asks every axis how it stands,
  // so a lost line or a watchdog stop would show. The axes stay where they are.
  size_t sent = trace.size();
  const std::string shown[] = {controls().XPosEdit.text, controls().YPosEdit.text,
                               controls().ZPosEdit.text};
  for (int i = 0; i < 5; ++i) Tick();
  ASSERT_EQ(trace.size(), sent + 5 * 3);
  for (size_t i = sent; i < trace.size(); ++i) {
    EXPECT_EQ(trace[i].name, "VekNoOp");
    EXPECT_EQ(trace[i].addr, int(1 + (i - sent) % 3));
  }
  EXPECT_EQ(controls().XPosEdit.text, shown[0]);
  EXPECT_EQ(controls().YPosEdit.text, shown[1]);
  EXPECT_EQ(controls().ZPosEdit.text, shown[2]);
  EXPECT_DOUBLE_EQ(Actual(1), heldAt);
  EXPECT_EQ(program().currentLine, 1);
  EXPECT_FALSE(controls().StartButton.enabled);  // never enabled during a hold

  console->ResumeButtonClick();
  EXPECT_EQ(run().feedHoldState, 0);
  // Resumed at the new 110 %, once up to speed.
  Tick();
  from = Actual(1);
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_NEAR((Actual(1) - from) / atFullFeed, 1.1, 0.02);
  ASSERT_TRUE(RunToEnd());
  EXPECT_NEAR(Actual(1), 6.0, 0.001);
  EXPECT_NEAR(Actual(2), 1.0, 0.001);
}

TEST_F(RunTest, FeedHoldDuringARapidStopsItAndResumeRepeatsIt) {
  StartReady();
  StartAndRunPastX("G00 X4\nG00 X0\n", 1.0);
  console->FeedholdButtonClick();
  EXPECT_EQ(run().feedHoldState, 2);
  // The axes come to rest; the held program does not go on to its next block.
  ASSERT_TRUE(TickUntil([&] { return run().motionState == 0; }));
  for (int i = 0; i < 5; ++i) Tick();
  double heldAt = Actual(1);
  EXPECT_LT(heldAt, 3.5);
  EXPECT_EQ(program().currentLine, 1);
  EXPECT_EQ(run().programRunning, 1);

  console->RapidUDClick(UpDownButton::Down);  // the repeated move runs at 90 %
  console->ResumeButtonClick();
  EXPECT_EQ(run().motionState, 3);
  std::vector<TracedCommand> moves = Commands("ServoLoadTraj");
  EXPECT_EQ(moves.back().args[1], 0);  // Z to 0 again...
  EXPECT_EQ(moves[moves.size() - 3].args[1], 8000);  // ...after X to the held target
  EXPECT_EQ(moves[moves.size() - 3].args[2], 120796);  // 90 % of 2 in/s
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Axis(1).maxActual, 8000);
  EXPECT_NEAR(Actual(1), 0.0, 0.001);
}

TEST_F(RunTest, AbortTakesTwoClicks) {
  StartReady();
  console->AbortButtonClick();  // idle: only the message, and the next click shows it again
  console->AbortButtonClick();
  EXPECT_EQ(messages.back(), "Click 'Abort' again to terminate motion");
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_EQ(run().feedHoldState, 0);

  StartAndRunPastX("G01 X3 F60\nG00 X0\n", 0.5);
  console->AbortButtonClick();
  EXPECT_EQ(run().feedHoldState, 1);
  EXPECT_EQ(run().programRunning, 1);
  EXPECT_EQ(messages.size(), 4u);
  console->AbortButtonClick();
  EXPECT_EQ(run().feedHoldState, 0);
  EXPECT_EQ(run().programRunning, 0);
  EXPECT_EQ(run().motionState, 0);
  EXPECT_EQ(program().currentLine, 1);  // the controllers still play out their points
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_LT(Actual(1), 2.5);  // the path was not finished
  EXPECT_EQ(program().currentLine, 0);  // once they stand: back on the path cut short
  EXPECT_TRUE(controls().StartButton.enabled);
  // The hold's feed of 0 is gone: the next path runs at the programmed feed.
  console->SetImmediateEditText("G01 X3");
  console->ExecuteButtonClick();
  ASSERT_TRUE(RunToEnd(40));
  EXPECT_NEAR(Actual(1), 3.0, 0.001);
}

TEST_F(RunTest, OverridesStopAtTheirLimits) {
  StartReady();
  struct Row {
    void (Console::*click)(UpDownButton);
    UpDownButton button;
    int clicks;
    const UpDownState Controls::*spinner;
    const DisplayState Controls::*display;
    int position;
    const char* text;
  };
  for (Row row : {Row{&Console::FeedrateUDClick, UpDownButton::Up, 35, &Controls::FeedrateUD,
                      &Controls::FeedrateEdit, 40, "400%"},
                  Row{&Console::FeedrateUDClick, UpDownButton::Down, 45, &Controls::FeedrateUD,
                      &Controls::FeedrateEdit, 1, "10%"},
                  Row{&Console::RapidUDClick, UpDownButton::Up, 3, &Controls::RapidUD,
                      &Controls::RapidEdit, 10, "100%"},
                  Row{&Console::RapidUDClick, UpDownButton::Down, 12, &Controls::RapidUD,
                      &Controls::RapidEdit, 1, "10%"}}) {
    for (int i = 0; i < row.clicks; ++i) (console.get()->*row.click)(row.button);
    EXPECT_EQ((controls().*row.spinner).position, row.position);
    EXPECT_STREQ((controls().*row.display).text, row.text);
  }
  EXPECT_EQ(console->session().interp.feedOverride, 10);
  EXPECT_EQ(console->session().interp.rapidOverride, 10);

  // The next rapid runs at 10 %: trunc(10 x 65536 x 2000 x 2 / 195312).
  console->SetImmediateEditText("G00 X1");
  console->ExecuteButtonClick();
  EXPECT_EQ(Commands("ServoLoadTraj")[Commands("ServoLoadTraj").size() - 3].args[2], 13421);
}

TEST_F(RunTest, ManualLineExecutesOrRejects) {
  StartReady();
  console->ImmediateEditEnter();
  console->ImmediateEditClick();
  EXPECT_EQ(controls().ImmediateEdit.selectRequests, 1);
  EXPECT_EQ(controls().ImmediateEdit.selectLength, 100);
  EXPECT_TRUE(controls().ExecuteButton.isDefault);
  console->ImmediateEditClick();  // the second click only places the caret
  EXPECT_EQ(controls().ImmediateEdit.selectRequests, 1);

  console->SetImmediateEditText("G01 X1 Y");  // a word without a number
  console->ExecuteButtonClick();
  EXPECT_EQ(messages.back(), "Syntax or data error");
  EXPECT_TRUE(controls().StartButton.enabled);

  console->SetImmediateEditText("G00 X1 Y0.5");
  console->ExecuteButtonClick();
  EXPECT_FALSE(controls().StartButton.enabled);
  EXPECT_TRUE(controls().OpenButton.enabled);
  ASSERT_TRUE(RunToEnd());
  Tick();
  EXPECT_TRUE(controls().StartButton.enabled);
  EXPECT_NEAR(Actual(1), 1.0, 0.001);
  EXPECT_NEAR(Actual(2), 0.5, 0.001);
}

// Y drops out while X moves with it (a path, a rapid) or alone (a jog): X stops at once,
// holding, and stays; the run stops with a message naming Y.
TEST_F(RunTest, ServoDroppingOutStopsTheOtherAxesAndTheProgram) {
  struct Row {
    const char* name;
    const char* program;  // null: a held X+ jog
  };
  for (const Row& row : {Row{"path", "G01 X3 Y3 F60\nG00 X0\n"},
                         Row{"rapid", "G00 X6 Y6\nG00 X0\n"}, Row{"jog", nullptr}}) {
    SCOPED_TRACE(row.name);
    StartReady();
    if (row.program) {
      StartAndRunPastX(row.program, 0.5);
    } else {
      console->XPlusButtonMouseDown();
      ASSERT_TRUE(TickUntil([&] { return Actual(1) > 0.5; }));
    }
    vekbus::SimDropServo(2);
    double xAtDrop = Actual(1);
    size_t sent = trace.size();
    Tick();
    EXPECT_FALSE(controls().YOnCB.checked);
    EXPECT_EQ(controls().YPosEdit.colour, DisplayColour::Silver);
    EXPECT_TRUE(controls().XOnCB.checked);  // only the dropped axis is switched off
    EXPECT_EQ(run().motionState, -1);
    EXPECT_EQ(run().programRunning, 0);
    EXPECT_EQ(console->session().interp.pathPending, 0);
    EXPECT_EQ(messages.back(), "Y servo switched off: motion stopped");
    std::vector<int> held;
    for (size_t i = sent; i < trace.size(); ++i) {
      if (trace[i].name == "ServoStopMotor" && trace[i].args[0] == 5) held.push_back(trace[i].addr);
    }
    EXPECT_EQ(held, (std::vector<int>{1, 3}));
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_NEAR(Actual(1), xAtDrop, 0.02);  // no more than a stopping distance
    EXPECT_EQ(program().currentLine, 0);  // back on the block cut short: the rapid back never started
    EXPECT_FALSE(controls().StartButton.enabled);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), messages.back()), 1);
    console->XPlusButtonMouseUp();  // a late release keeps the servo-off state
    EXPECT_EQ(run().motionState, -1);
    console.reset();
    VekShutdown();
    messages.clear();
    trace.clear();
  }
}

TEST_F(RunTest, ServoDroppingOutDuringAJogDisablesTheControlsOnTheNextTick) {
  StartReady();
  console->XPlusButtonMouseDown();
  Tick();
  vekbus::SimDropServo(1);
  Tick();
  EXPECT_FALSE(controls().XOnCB.checked);
  EXPECT_EQ(run().motionState, -1);
  EXPECT_TRUE(controls().XPlusButton.enabled);
  Tick();
  EXPECT_FALSE(controls().XPlusButton.enabled);
  console->XPlusButtonMouseUp();  // the late release keeps the servo-off state
  EXPECT_EQ(run().motionState, -1);
}

struct LostController {
  const char* name;
  const char* program;
  uint8_t silentAddr;
  bool waitForPath;
};
void PrintTo(const LostController& row, std::ostream* out) { *out << row.name; }


class LostControllerTest : public RunTest, public ::testing::WithParamInterface<LostController> {};

TEST_P(LostControllerTest, StopsOnceAndSendsNothingAfterTheShutdown) {
  const LostController& row = GetParam();
  StartReady();
  size_t sentAtClose = 0;
  view.onClose = [&] { sentAtClose = trace.size(); };
  Load(row.program);
  console->StartButtonClick();
  ASSERT_TRUE(TickUntil([&] { return !row.waitForPath || run().motionState == 1; }));
  Tick();
  vekbus::SimSetSilent(row.silentAddr, true);
  Tick();
  EXPECT_EQ(messages.back(), "VEK Communications Error!");
  EXPECT_TRUE(controls().MainForm.closed);
  EXPECT_FALSE(controls().PathTimer.enabled);
  EXPECT_EQ(view.closes, 1);
  // The tick ended at the failure: it went on to no servo watch or display.
  EXPECT_TRUE(controls().XOnCB.checked && controls().YOnCB.checked && controls().ZOnCB.checked);
  // Whatever arrives later (a queued tick, a click) finds the network shut.
  console->PathTimerTimer();
  console->FeedholdButtonClick();
  console->XPlusButtonMouseDown();
  console->AllOffButtonClick();
  console->SetOrgButtonClick();
  console->CommErrorStop();
  EXPECT_EQ(trace.size(), sentAtClose);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "VEK Communications Error!"), 1);
  EXPECT_EQ(view.closes, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, LostControllerTest,
                         ::testing::Values(LostController{"MidPath", "G01 X3 F60\n", 1, true},
                                           LostController{"MidRapid", "G00 X3\n", 2, false},
                                           LostController{"Idle", "G17\n", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, TravelLimitStopsAMoveOnceHomed) {
  StartUp(Answer::Yes);
  ASSERT_EQ(run().homed, 1) << Messages();
  Tick();
  Load("G00 X13\nG00 X5\n");
  console->StartButtonClick();
  ASSERT_TRUE(TickUntil([&] { return messages.size() > 1; }));
  EXPECT_EQ(messages.back(), "Programmed move exceeds the range of motion");
  EXPECT_EQ(run().motionState, 0);
  EXPECT_EQ(run().programRunning, 0);
  EXPECT_EQ(program().currentLine, 0);  // back on the move cut short, for Start to make again
  std::vector<TracedCommand> stops = Commands("ServoStopMotor");
  ASSERT_GE(stops.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(stops[stops.size() - 3 + i].addr, i + 1);
    EXPECT_EQ(stops[stops.size() - 3 + i].args[0], 5);
  }
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_GT(Actual(1), 12.0);
  EXPECT_LT(Actual(1), 12.5);
  EXPECT_EQ(messages.size(), 2u);
}

}  // namespace
}  // namespace console_test
