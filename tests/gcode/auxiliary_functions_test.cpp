// M codes, dwells and the messages of block errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gcode/interpreter.h"
#include "tests/gcode/planner_fake.h"
#include "tests/gcode/sim_session.h"

namespace {

using Messages = std::vector<std::string>;

class AuxiliaryFunctions : public SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    session->run.programRunning = 1;
  }
};

TEST_F(AuxiliaryFunctions, EachCodeStopsOrNotWithItsMessage) {
  struct Case {
    int code;
    int toolWord;
    int result;
    int running;  // programRunning afterwards
    Messages messages;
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
      {1, 5, 0, 0, {"Unrecognized M code: 1"}, 9},
      {2, 5, 0, 0, {"Unrecognized M code: 2"}, 9},
      {21, 5, 0, 1, {}, 9},
      {95, 5, 0, 1, {}, 9},
  };
  for (const Case& c : cases) {
    session->run.programRunning = 1;
    session->interp.toolNumber = 9;
    session->interp.toolDisplayChanged = 0;
    session->interp.toolWord = c.toolWord;
    EXPECT_EQ(PerformMCode(*session, c.code), c.result) << "M" << c.code;
    EXPECT_EQ(session->run.programRunning, c.running) << "M" << c.code;
    EXPECT_EQ(log.Take(), c.messages) << "M" << c.code;
    EXPECT_EQ(session->interp.toolNumber, c.toolNumber) << "M" << c.code;
    EXPECT_EQ(session->interp.toolDisplayChanged, c.toolNumber != 9 ? 1 : 0) << "M" << c.code;
  }
}

TEST_F(AuxiliaryFunctions, RunStopsBeforeTheMessageShows) {
  int runningWhenShown = -1;
  struct Probe {
    Session* session;
    int* running;
  } probe{session.get(), &runningWhenShown};
  VekSetMessageHandler(
      [](const char*, int, void* user) {
        auto* p = static_cast<Probe*>(user);
        *p->running = p->session->run.programRunning;
      },
      &probe);
  PerformMCode(*session, 3);
  EXPECT_EQ(runningWhenShown, 0);
}

TEST_F(AuxiliaryFunctions, ToolChangeUsesTheLastToolWord) {
  OpenMachine(false);
  EXPECT_EQ(ExecuteBlock(*session, "T5", 0), 0);
  EXPECT_EQ(ExecuteBlock(*session, "G00 X1", 0), 0);
  EXPECT_EQ(ExecuteBlock(*session, "G00 X2", 0), 0);
  EXPECT_EQ(ExecuteBlock(*session, "M6", 0), 0);
  EXPECT_EQ(PerformMCode(*session, session->interp.mCode), 0);
  EXPECT_EQ(log.Take(), Messages{"Change tool to T5"});
  EXPECT_EQ(session->interp.toolNumber, 4);
  EXPECT_EQ(session->interp.toolOffset, 0);  // only G43 changes the length
}

TEST_F(AuxiliaryFunctions, ContouringCodesSetTheCheckBox) {
  PerformMCode(*session, 21);
  EXPECT_EQ(session->contouringChecked, 1);
  PerformMCode(*session, 22);
  EXPECT_EQ(session->contouringChecked, 0);
  EXPECT_EQ(view.contouring, (std::vector<bool>{true, false}));
}

TEST_F(AuxiliaryFunctions, ProgramEndRewindsAndShowsTheTop) {
  ProgramBuffer& program = session->program;
  char* text = program.text();
  for (int i = 0; i < 10; ++i) {
    text[2 * i] = static_cast<char>('0' + i);
    text[2 * i + 1] = '\0';
    program.lineStart()[i] = 2 * i;
  }
  program.lineCount = 10;
  program.currentLine = 6;
  ShowListing(*session, 6);
  EXPECT_EQ(PerformMCode(*session, 30), 0);
  EXPECT_EQ(session->run.programRunning, 0);
  EXPECT_EQ(program.currentLine, 0);
  EXPECT_EQ(view.rows, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(view.selected, 0);
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(AuxiliaryFunctions, DwellCountsWholeSupervisorTicks) {
  struct Case {
    float seconds;
    int intervalMs;
    int ticks;
  };
  const Case cases[] = {{1.5f, 250, 6}, {0.3f, 250, 1}, {0.2f, 250, 0}, {2.0f, 250, 8},
                        {2.0f, 333, 6}, {-1.0f, 250, 0}, {3e9f, 250, 2147483647}};
  for (const Case& c : cases) {
    session->interp.pWord = c.seconds;
    session->pathTimerIntervalMs = c.intervalMs;
    EXPECT_EQ(PerformMCode(*session, 95), 0);
    EXPECT_EQ(session->interp.dwellTicks, c.ticks) << c.seconds << " s at " << c.intervalMs << " ms";
  }
}

TEST_F(AuxiliaryFunctions, ErrorCodesShowTheirMessages) {
  for (int code : {-1, -2, -3, -4, -5, 0, 7}) ReportInterpreterError(code);
  EXPECT_EQ(log.Take(), (Messages{"Too many segments in a continuous path", "Invalid arc data", "Syntax error",
                                  "No feedrate specified"}));
}

}  // namespace
