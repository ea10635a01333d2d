// M codes, dwells and the messages of block errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gcode/interpreter.h"
#include "tests/gcode/planner_fake.h"
#include "tests/gcode/sim_session.h"

namespace {

using Messages = std::vector<std::string>;

// Each test starts with the run flag at 1, so a code that stops the run shows up as a change to 0.
class AuxiliaryFunctions : public SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    session->run.programRunning = 1;
  }
};

// Nearly every code stops the run, even one that shows no message (M0) or isn't recognised (M48);
// here only M21 and M95 let it go on. A refused tool change returns -3 and stops the run too, but
// the old tool stays.
TEST_F(AuxiliaryFunctions, EachCodeStopsOrNotWithItsMessage) {
  struct Case {
    int code;
    // Counts from 1, while the tool number is an index from 0: T5 gives 4 and T20 gives 19. 0 and
    // 21 lie just outside the range.
    int toolWord;
    int result;
    int running;  // programRunning afterwards
    Messages messages;
    // Expected index afterwards; 9 is the starting value and means no tool change.
    int toolNumber;
  };
  const Case cases[] = {
      {0, 5, 0, 0, {}, 9},
      {3, 5, 0, 0, {"Turn on spindle"}, 9},
      {5, 5, 0, 0, {"Turn off spindle"}, 9},
      {6, 5, 0, 0, {"Change tool to T5"}, 4},
      {6, 20, 0, 0, {"Change tool to T20"}, 19},
      {6, 0, -3, 0, {"Invalid tool number"}, 9},
      {6, 21, -3, 0, {"Invalid tool number"}, 9},
      {1, 5, 0, 0, {}, 9},  // the optional stop, switched on
      {4, 5, 0, 0, {"Turn on spindle counter-clockwise"}, 9},
      {7, 5, 0, 0, {"Turn on mist coolant"}, 9},
      {8, 5, 0, 0, {"Turn on flood coolant"}, 9},
      {9, 5, 0, 0, {"Turn off coolant"}, 9},
      {48, 5, 0, 0, {"Unrecognized M code: 48"}, 9},
      {21, 5, 0, 1, {}, 9},
      {95, 5, 0, 1, {}, 9},
  };
  for (const Case& c : cases) {
    // The row before may have stopped the run or changed the tool, so each row sets its state
    // afresh.
    session->run.programRunning = 1;
    session->interp.toolNumber = 9;
    session->interp.toolDisplayChanged = 0;
    session->interp.toolWord = c.toolWord;
    EXPECT_EQ(PerformMCode(*session, c.code), c.result) << "M" << c.code;
    EXPECT_EQ(session->run.programRunning, c.running) << "M" << c.code;
    EXPECT_EQ(log.Take(), c.messages) << "M" << c.code;
    EXPECT_EQ(session->interp.toolNumber, c.toolNumber) << "M" << c.code;
    // The display flag goes up only for an accepted change, not for a refused one.
    EXPECT_EQ(session->interp.toolDisplayChanged, c.toolNumber != 9 ? 1 : 0) << "M" << c.code;
  }
}

TEST_F(AuxiliaryFunctions, RunStopsBeforeTheMessageShows) {
  // Neither 0 nor 1, so the test also fails if the handler is never called.
  int runningWhenShown = -1;
  struct Probe {
    Session* session;
    int* running;
  } probe{session.get(), &runningWhenShown};
  // A lambda that captures nothing is passed here, so the test's locals reach it through the user
  // pointer.
  VekSetMessageHandler(
      [](const char*, int, void* user) {
        auto* p = static_cast<Probe*>(user);
        *p->running = p->session->run.programRunning;
      },
      &probe);
  PerformMCode(*session, 3);
  EXPECT_EQ(runningWhenShown, 0);
}

// The T word is kept across blocks: T5 still counts after two moves that don't repeat it.
TEST_F(AuxiliaryFunctions, ToolChangeUsesTheLastToolWord) {
  OpenMachine(false);
  EXPECT_EQ(ExecuteBlock(*session, "T5", 0), 0);
  EXPECT_EQ(ExecuteBlock(*session, "G00 X1", 0), 0);
  EXPECT_EQ(ExecuteBlock(*session, "G00 X2", 0), 0);
  EXPECT_EQ(ExecuteBlock(*session, "M6", 0), 0);
  // ExecuteBlock only leaves the code in mCode; the tool change itself happens in this call.
  EXPECT_EQ(PerformMCode(*session, session->interp.mCode), 0);
  EXPECT_EQ(log.Take(), Messages{"Change tool to T5"});
  EXPECT_EQ(session->interp.toolNumber, 4);
  EXPECT_EQ(session->interp.toolOffset, 0);  // only G43 changes the length
}

// All M words of a block are performed, tool change first, then spindle, coolant, the
// others, and stop or end last, with one stop whose message lists every request.
TEST_F(AuxiliaryFunctions, SeveralCodesInOneBlock) {
  OpenMachine(false);
  struct Case {
    const char* block;
    int result;
    int running;
    Messages messages;
  };
  // The order of the rows matters, because they share one session. The first has no spindle speed
  // to show, the second sets S12000, and the third shows it without an S word of its own.
  const Case cases[] = {
      {"M3 M8", 0, 0, {"Turn on spindle\nTurn on flood coolant"}},
      {"M8 M3 S12000", 0, 0, {"Turn on spindle at 12000 rpm\nTurn on flood coolant"}},
      {"M3", 0, 0, {"Turn on spindle at 12000 rpm"}},  // S is kept
      {"M9 M5 T2 M6 M4 S2500.5", 0, 0,
       {"Change tool to T2\nTurn off spindle\nTurn on spindle counter-clockwise at 2500.5 rpm\nTurn off coolant"}},
      {"M7 M8", 0, 0, {"Turn on mist coolant\nTurn on flood coolant"}},
      {"M0 M5", 0, 0, {"Turn off spindle"}},
      {"M21 M48 M22", 0, 0, {"Unrecognized M code: 48"}},
      {"M21 M95", 0, 1, {}},
      {"T0 M6 M3", -3, 0, {"Invalid tool number"}},  // nothing after the refused tool change
  };
  for (const Case& c : cases) {
    session->run.programRunning = 1;
    // Without a parsed block the M words checked below would not be this row's, so the test ends
    // here on failure.
    ASSERT_EQ(ExecuteBlock(*session, c.block, 0), 0) << c.block;
    EXPECT_EQ(PerformMCodes(*session), c.result) << c.block;
    EXPECT_EQ(session->run.programRunning, c.running) << c.block;
    EXPECT_EQ(log.Take(), c.messages) << c.block;
  }
  // T2 gave index 1, and the refused T0 in the last row left it alone.
  EXPECT_EQ(session->interp.toolNumber, 1);

  // A dwell on the line of the requests: they stop the run, and the dwell counts meanwhile.
  session->run.programRunning = 1;
  // Four ticks a second, so P2 gives 2000 / 250 = 8 ticks.
  session->pathTimerIntervalMs = 250;
  ASSERT_EQ(ExecuteBlock(*session, "G4 P2 M8 M3", 0), 0);
  EXPECT_EQ(PerformMCodes(*session), 0);
  EXPECT_EQ(session->run.programRunning, 0);
  EXPECT_EQ(log.Take(), Messages{"Turn on spindle at 2500.5 rpm\nTurn on flood coolant"});
  EXPECT_EQ(session->interp.dwellTicks, 8);
}

TEST_F(AuxiliaryFunctions, ContouringCodesSetTheCheckBox) {
  PerformMCode(*session, 21);
  EXPECT_EQ(session->contouringChecked, 1);
  PerformMCode(*session, 22);
  EXPECT_EQ(session->contouringChecked, 0);
  // The view is told once for each code, in order.
  EXPECT_EQ(view.contouring, (std::vector<bool>{true, false}));
}

TEST_F(AuxiliaryFunctions, ProgramEndRewindsAndShowsTheTop) {
  ProgramBuffer& program = session->program;
  // The process id keeps test processes running at the same time from sharing a file.
  const std::string path = testing::TempDir() + "rewind-" + std::to_string(getpid()) + ".nc";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n", file);
  std::fclose(file);
  ASSERT_EQ(LoadProgram(*session, path.c_str()), 0);
  std::remove(path.c_str());
  // The newline at the end of the file doesn't count as an eleventh line.
  ASSERT_EQ(program.lineCount, 10);
  program.currentLine = 6;
  // M30 and M2 must act alike, so the position and modes are moved off their starting values
  // before each; otherwise a missing reset would go unseen.
  for (int code : {30, 2}) {
    program.currentLine = 6;
    ShowListing(*session, 6);
    session->run.programRunning = 1;
    session->interp.incremental = 1;
    session->interp.programUnit = kUnitMm;
    session->interp.absoluteArcCentres = 1;
    EXPECT_EQ(PerformMCode(*session, code), 0);
    EXPECT_EQ(session->run.programRunning, 0);
    EXPECT_EQ(program.currentLine, 0);
    EXPECT_EQ(view.rows, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(view.selected, 0);
    // Unlike most stopping codes, a program end shows no message.
    EXPECT_TRUE(log.Take().empty());
    // The next run starts in the modes of a program's start.
    EXPECT_EQ(session->interp.incremental, 0) << code;
    EXPECT_EQ(session->interp.programUnit, kUnitUnnamed) << code;
    EXPECT_EQ(session->interp.absoluteArcCentres, 0) << code;
  }
}

// Ticks are seconds x 1000 / interval, rounded down: 0.3 s at 250 ms is 1.2, so 1, and 2 s at 333
// ms is 6.006, so 6. A negative time gives 0, and a count beyond 32 bits is held at the largest
// int.
TEST_F(AuxiliaryFunctions, DwellCountsWholeSupervisorTicks) {
  struct Case {
    float seconds;
    int intervalMs;
    int ticks;
  };
  const Case cases[] = {{1.5f, 250, 6}, {0.3f, 250, 1}, {0.2f, 250, 0}, {2.0f, 250, 8},
                        {2.0f, 333, 6}, {-1.0f, 250, 0}, {3e9f, 250, 2147483647}};
  for (const Case& c : cases) {
    // Set directly rather than through a block, so only the conversion in M95 is tested.
    session->interp.pWord = c.seconds;
    session->pathTimerIntervalMs = c.intervalMs;
    EXPECT_EQ(PerformMCode(*session, 95), 0);
    EXPECT_EQ(session->interp.dwellTicks, c.ticks) << c.seconds << " s at " << c.intervalMs << " ms";
  }
}

TEST_F(AuxiliaryFunctions, ErrorCodesShowTheirMessages) {
  // Eight codes give four messages, for -2 to -5 in that order. -1, 0 and 7 show nothing, and
  // neither does -6 here, where no session is passed to name the construct.
  for (int code : {-1, -2, -3, -4, -5, -6, 0, 7}) ReportInterpreterError(code);
  EXPECT_EQ(log.Take(), (Messages{"Too many segments in a continuous path", "Invalid arc data", "Syntax error",
                                  "No feedrate specified"}));
  // A refusal names its construct.
  EXPECT_EQ(ExecuteBlock(*session, "G41 X1", 0), -6);
  ReportInterpreterError(*session, -6);
  // With a session, the other codes keep their plain text, even just after a refusal.
  ReportInterpreterError(*session, -4);
  EXPECT_EQ(log.Take(), (Messages{"Not supported here: \"G41\" (cutter compensation)", "Syntax error"}));
}

}  // namespace
