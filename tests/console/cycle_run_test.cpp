// Drilling cycles under the operator's hand: Feed Hold and Abort in a hole, Stop Next, a
// travel-limit stop and a jog in the middle of a cycle, Step, the manual line, and what
// ends a cycle (Reset, M30, Load). Start never moves the tool from a place the cycle did
// not leave it at.
#include <cmath>
#include <functional>
#include <map>

#include "tests/console/console_fixture.h"

namespace console_test {
namespace {

// Two holes at (1, 1) and (2, 1): R 0.1, bottom -0.5, back to the initial level 0.2.
constexpr const char* kTwoHoles = "G0 X1 Y1 Z0.2\nG81 Z-0.5 R0.1 F6\nX2\nM30\n";

class CycleRunTest : public ConsoleTest {
 public:
  // Ticks until idle; the lowest Z seen at each X of a hole (in 1/1000 in), and whether
  // the tool ever moved in X or Y below R.
  struct Seen {
    std::map<int, double> lowest;
    bool sidewaysBelowR = false;
  };
  Seen RunWatching(int maxTicks = 4000) {
    Seen seen;
    double lastX = Actual(1), lastY = Actual(2);
    for (int i = 0; i < maxTicks && !(i > 0 && Idle()); ++i) {
      Tick();
      const double x = Actual(1), y = Actual(2), z = Actual(3);
      if (z < 0.1 - 1e-4 && (std::fabs(x - lastX) > 1e-4 || std::fabs(y - lastY) > 1e-4)) seen.sidewaysBelowR = true;
      const int key = static_cast<int>(std::lround(x * 1000));
      if (!seen.lowest.count(key) || z < seen.lowest[key]) seen.lowest[key] = z;
      lastX = x;
      lastY = y;
    }
    return seen;
  }
  void ExpectBothHolesDrilled(const Seen& seen) {
    EXPECT_FALSE(seen.sidewaysBelowR);
    EXPECT_NEAR(seen.lowest.at(1000), -0.5, 0.001);
    EXPECT_NEAR(seen.lowest.at(2000), -0.5, 0.001);
    EXPECT_NEAR(Actual(1), 2.0, 0.001);
    EXPECT_NEAR(Actual(3), 0.2, 0.001);
    EXPECT_EQ(program().currentLine, 0);  // M30
  }
  InterpreterState& interp() { return console->session().interp; }
};

// Feed Hold and Abort halfway into the first hole: Start feeds on to the bottom from there
// (no rapid over to the next hole from inside this one), then the program goes on.
TEST_F(CycleRunTest, AbortInAHoleThenStartFeedsOnFromThere) {
  StartReady();
  Load(kTwoHoles);
  console->StartButtonClick();
  ASSERT_TRUE(TickUntil([&] { return Actual(3) < -0.2; }));
  EXPECT_EQ(run().motionState, 1);
  console->AbortButtonClick();
  console->AbortButtonClick();
  for (int i = 0; i < 10; ++i) Tick();
  const double stoppedAt = Actual(3);
  EXPECT_GT(stoppedAt, -0.45);
  EXPECT_EQ(program().currentLine, 1);  // the drilling line is still the one running
  EXPECT_EQ(run().programRunning, 0);

  console->StartButtonClick();
  Tick();
  EXPECT_EQ(run().motionState, 1);  // a feed, from where the tool stands
  ExpectBothHolesDrilled(RunWatching());
  EXPECT_EQ(messages.size(), 2u) << Messages();  // the power notice, Abort's, nothing else
}

// Stop Next within a cycle lets the move run out; Start goes on with the next move.
TEST_F(CycleRunTest, StopNextAndStartGoOnWithTheNextMove) {
  StartReady();
  Load(kTwoHoles);
  console->StartButtonClick();
  ASSERT_TRUE(TickUntil([&] { return Actual(3) < 0.0; }));
  console->StopButtonClick();
  RunWatching();
  EXPECT_NEAR(Actual(3), -0.5, 0.001);  // the feed ran to the bottom, and no further move
  EXPECT_EQ(program().currentLine, 1);
  Tick();  // Start is enabled again
  console->StartButtonClick();
  Tick();
  EXPECT_EQ(run().motionState, 3);  // the retract
  Seen seen = RunWatching();
  EXPECT_NEAR(seen.lowest.at(2000), -0.5, 0.001);
  EXPECT_FALSE(seen.sidewaysBelowR);
  EXPECT_EQ(program().currentLine, 0);
}

// A tool jogged off the cycle's moves while the cycle was stopped: Start refuses to go on
// from there, and nothing moves. (Jogged along the move, as by Z up out of the hole, it
// would make that move again from there.)
TEST_F(CycleRunTest, ToolJoggedAwayIsRefused) {
  StartReady();
  Load(kTwoHoles);
  console->StartButtonClick();
  ASSERT_TRUE(TickUntil([&] { return Actual(3) < 0.0; }));
  console->StopButtonClick();
  RunWatching();
  Tick();
  console->XPlusButtonMouseDown();
  for (int i = 0; i < 3; ++i) Tick();
  console->XPlusButtonMouseUp();
  ASSERT_TRUE(TickUntil([&] { return run().motionState == 0; }));
  Tick();
  const double x = Actual(1), z = Actual(3);
  console->StartButtonClick();
  RunWatching();
  EXPECT_EQ(messages.back(), "Canned cycle G81: the tool was moved off the cycle's moves; it does not go on from there");
  EXPECT_DOUBLE_EQ(Actual(1), x);
  EXPECT_DOUBLE_EQ(Actual(3), z);
  EXPECT_EQ(program().currentLine, 1);
  EXPECT_EQ(interp().cycle.code, 0);  // as after any refused line
}

// Once homed, a hole below the travel limit stops the feed; Start makes the same feed
// again from where it stopped (and is stopped again), never the retract or the next hole.
TEST_F(CycleRunTest, TravelLimitStopInAHoleAndStartAgain) {
  StartUp(Answer::Yes);
  ASSERT_EQ(run().homed, 1) << Messages();
  Tick();
  Load("G0 X5 Y5 Z0\nG81 Z-4.5 R-3.5 F60\nX6\n");
  for (int start = 0; start < 2; ++start) {
    console->StartButtonClick();
    RunWatching();
    EXPECT_EQ(messages.back(), "Programmed move exceeds the range of motion");
    EXPECT_EQ(program().currentLine, 1);
    EXPECT_NEAR(Actual(1), 5.0, 0.001);
    EXPECT_LT(Actual(3), -4.0);
    EXPECT_GT(Actual(3), -4.2);
    Tick();
  }
  EXPECT_EQ(messages.size(), 3u) << Messages();
}

// Step makes one move of the cycle a press; the press after its last move moves the
// listing on to the next line.
TEST_F(CycleRunTest, StepMakesOneMoveAPress) {
  StartReady();
  Load(kTwoHoles);
  struct Press {
    int line;    // current line after the press
    int motion;  // motionState right after it
    double z;    // where Z ends
  };
  const Press presses[] = {{1, 3, 0.2}, {1, 3, 0.1}, {1, 1, -0.5}, {1, 3, 0.2}, {2, 0, 0.2}, {2, 3, 0.2}};
  for (const Press& p : presses) {
    console->StepButtonClick();
    EXPECT_EQ(program().currentLine, p.line);
    EXPECT_EQ(run().motionState, p.motion);
    ASSERT_TRUE(RunToEnd());
    EXPECT_NEAR(Actual(3), p.z, 0.001);
  }
  EXPECT_NEAR(Actual(1), 2.0, 0.001);  // over the second hole
}

// The manual line drills one move an Execute while a cycle is in force; Reset, M30 and
// a load end the cycle, so that a line holding only X then moves nothing.
TEST_F(CycleRunTest, ResetM30AndLoadEndTheCycle) {
  StartReady();
  struct Row {
    const char* name;
    const char* program;  // stops on M00 with the cycle in force, or ends it
    std::function<void()> then;
  };
  const char* const kStops = "G0 X1 Y1 Z0.2\nG81 Z-0.5 R0.1 F60\nM00\n";
  for (const Row& row : {Row{"Reset", kStops, [&] { console->ResetButtonClick(); }},
                         Row{"M30", "G0 X1 Y1 Z0.2\nG81 Z-0.5 R0.1 F60\nM30\n", [] {}},
                         Row{"Load", kStops, [&] { Load("G17\n"); }}}) {
    SCOPED_TRACE(row.name);
    Load(row.program);
    console->StartButtonClick();
    ASSERT_TRUE(RunToEnd());
    Tick();
    ASSERT_NEAR(Actual(1), 1.0, 0.001);
    row.then();
    console->SetImmediateEditText("X3");
    console->ExecuteButtonClick();
    ASSERT_TRUE(RunToEnd());
    EXPECT_NEAR(Actual(1), 1.0, 0.001);
    Tick();
  }
  // With the cycle in force, X alone on the manual line is a hole: its first move.
  Load(kStops);
  console->StartButtonClick();
  ASSERT_TRUE(RunToEnd());
  Tick();
  console->SetImmediateEditText("X3");
  console->ExecuteButtonClick();
  ASSERT_TRUE(RunToEnd());
  EXPECT_NEAR(Actual(1), 3.0, 0.001);
  EXPECT_NEAR(Actual(3), 0.2, 0.001);
  Tick();
  console->ExecuteButtonClick();  // and the next
  ASSERT_TRUE(RunToEnd());
  EXPECT_NEAR(Actual(3), 0.1, 0.001);
}

}  // namespace
}  // namespace console_test
