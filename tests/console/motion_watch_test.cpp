// Motion that stops short is never lost unseen: lost path starts, a stalled console (the
// controllers' watchdogs, buffers run dry), a command a controller never carried out and
// a line lost while the machine stands held or idle. Each stops the run with one message
// before the next block could start from the wrong place.
#include <algorithm>
#include <cstdlib>

#include "tests/console/console_fixture.h"

namespace console_test {
namespace {

constexpr const char* kPlungeAndCut =
    "G00 X1 Y1 Z0.2\n"  // 0
    "G01 Z-0.1 F20\n"   // 1: a path queued whole in its first tick
    "G01 X2.5 F30\n"    // 2
    "G00 Z0.2\n";       // 3

class MotionWatchTest : public ConsoleTest {
 public:
  int Count(const std::string& name) const { return static_cast<int>(Commands(name).size()); }
  int CountMessage(const std::string& text) const {
    return static_cast<int>(std::count(messages.begin(), messages.end(), text));
  }
  // The console misses its ticks for this long; the machine runs on.
  void Stall(double seconds) { vekbus::SimAdvance(seconds); }
};

// A group start that no controller heard is sent again until every path axis has taken
// it; one that only some heard stops those at once. Either way no axis runs a path alone.
TEST_F(MotionWatchTest, PathStartIsConfirmedOnEveryAxis) {
  struct Case {
    const char* name;
    int lost;       // group starts lost, the first ones
    uint8_t addr;   // by which controller (255: all)
    bool completes;
  } cases[] = {
      {"one lost start", 1, 255, true},
      {"four lost starts", 4, 255, true},
      {"five lost starts", 5, 255, false},  // given up: the line loses them
      {"heard by X and Z only", 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartReady();
    messages.clear();  // the power notice
    Load("G00 X1 Y1 Z0\nG01 X3 Y2 F60\nG00 Z0.2\n");
    console->StartButtonClick();
    ASSERT_TRUE(TickUntil([&] { return run().motionState == 1; }));
    vekbus::SimLoseGroupStarts(c.lost, c.addr);
    if (c.completes) {
      ASSERT_TRUE(RunToEnd()) << Messages();
      EXPECT_TRUE(messages.empty()) << Messages();
      EXPECT_EQ(Count("ServoStartPathMode"), 1 + c.lost);
      EXPECT_NEAR(Actual(1), 3.0, 0.001);
      EXPECT_NEAR(Actual(2), 2.0, 0.001);
      EXPECT_NEAR(Actual(3), 0.2, 0.001);
    } else {
      // As the message shows (the network closes after it): nothing runs on its own. X
      // stopped within its first path point, Y never moved, and nothing is left queued
      // to start later.
      vekbus::AxisView atMessage[3] = {};
      onMessage = [&](const std::string&) {
        for (uint8_t a = 1; a <= 3; ++a) atMessage[a - 1] = Axis(a);
      };
      for (int i = 0; i < 5; ++i) Tick();
      onMessage = nullptr;
      EXPECT_EQ(messages, std::vector<std::string>{"VEK Communications Error!"});
      EXPECT_TRUE(controls().MainForm.closed);
      EXPECT_NEAR(atMessage[0].actual, 2000, 20);
      EXPECT_EQ(atMessage[1].actual, 2000);
      EXPECT_EQ(atMessage[2].actual, 0);
      for (const vekbus::AxisView& v : atMessage) {
        EXPECT_EQ(v.aux & 0x40, 0);
        EXPECT_EQ(v.pathPoints, 0);
      }
    }
    console.reset();
    VekShutdown();
    messages.clear();
    trace.clear();
  }
}

// The plunge is queued whole in its first tick, so before it was confirmed its lost start
// left the supervisor waiting for nothing: the cut then ran from Z 0.2 at an angle.
TEST_F(MotionWatchTest, LostStartOfAShortPathStillRunsIt) {
  StartReady();
  messages.clear();
  Load(kPlungeAndCut);
  console->StartButtonClick();
  ASSERT_TRUE(TickUntil([&] { return run().motionState == 1; }));  // the plunge, after the rapid
  vekbus::SimLoseGroupStarts(1, 255);
  ASSERT_TRUE(TickUntil([&] { return program().currentLine == 3; }));  // the cut begins
  EXPECT_EQ(Axis(3).commanded, -200);  // the plunge reached its depth first
  EXPECT_EQ(Axis(1).commanded, 2000);
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(messages.empty()) << Messages();
  EXPECT_EQ(Axis(1).maxActual, 5000);
  EXPECT_EQ(Axis(3).minActual, -200);
}

// The console stalls for 5 s in the middle of a rapid: the controllers' watchdogs stop
// X and Y. The run stops there, back on the rapid's line; Resume has nothing to repeat, and
// Start makes the rapid again from where the machine stands before the plunge runs.
TEST_F(MotionWatchTest, WatchdogStopDuringARapidStopsTheRun) {
  sim.watchdogSeconds = 2.0;
  StartReady();
  messages.clear();
  Load("G00 X10 Y8 Z0.2\nG01 Z-0.1 F20\n");
  console->StartButtonClick();
  ASSERT_TRUE(TickUntil([&] { return Actual(1) > 2.0; }));
  Stall(5.0);
  const double stoppedX = Actual(1);
  EXPECT_LT(stoppedX, 9.0);
  std::string shown;  // X's display as the box opens: where X stopped, not where it was seen last
  onMessage = [&](const std::string&) { shown = controls().XPosEdit.text; };
  Tick();
  onMessage = nullptr;
  EXPECT_NEAR(std::atof(shown.c_str()), stoppedX, 0.001) << shown;
  EXPECT_EQ(messages, std::vector<std::string>{
                          "Watchdog stop on X, Y (the controller heard no command in time): motion stopped"});
  EXPECT_EQ(run().programRunning, 0);
  EXPECT_EQ(run().motionState, 0);
  EXPECT_EQ(program().currentLine, 0);
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(messages.size(), 1u);  // the watchdog bits were cleared with the stop
  EXPECT_EQ(Axis(1).stat & 0x40, 0);
  EXPECT_NEAR(Actual(3), 0.2, 0.001);  // the next block never ran

  const int moves = Count("ServoLoadTraj");
  console->ResumeButtonClick();
  Tick();
  EXPECT_EQ(Count("ServoLoadTraj"), moves);  // nothing held to repeat
  EXPECT_EQ(run().motionState, 0);

  ASSERT_TRUE(controls().StartButton.enabled);
  console->StartButtonClick();
  ASSERT_TRUE(RunToEnd()) << Messages();
  EXPECT_EQ(messages.size(), 1u) << Messages();
  EXPECT_NEAR(Actual(1), 10.0, 0.001);
  EXPECT_NEAR(Actual(2), 8.0, 0.001);
  EXPECT_NEAR(Actual(3), -0.1, 0.001);
}

// A stall mid-path longer than the queued points: the axes stop on their last point. The
// run stops with the underrun counted per axis, and the path is not started again.
TEST_F(MotionWatchTest, PathWhoseBuffersRanDryStopsTheRun) {
  StartReady();
  messages.clear();
  Load("G00 X1 Y1 Z0\nG01 X9 F60\nG00 Z0.2\n");
  console->StartButtonClick();
  ASSERT_TRUE(TickUntil([&] { return Actual(1) > 3.0; }));
  const int starts = Count("ServoStartPathMode");
  Stall(1.5);  // a full buffer lasts 1 s
  const double stoppedX = Actual(1);
  Tick();
  EXPECT_EQ(messages, std::vector<std::string>{
                          "Path points ran out on X, Y, Z before the end of the path: motion stopped"});
  EXPECT_EQ(console->underruns(), 3);
  EXPECT_EQ(run().programRunning, 0);
  EXPECT_EQ(run().motionState, 0);
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(Count("ServoStartPathMode"), starts);
  EXPECT_NEAR(Actual(1), stoppedX, 0.001);
  EXPECT_NEAR(Actual(3), 0.0, 0.001);
  EXPECT_EQ(messages.size(), 1u);
}

// A held path at rest may run dry: nothing is lost, and Resume starts it again.
TEST_F(MotionWatchTest, HeldPathThatRanDryAtRestResumes) {
  StartReady();
  messages.clear();
  Load("G00 X1 Y1 Z0\nG01 X5 F60\n");
  console->StartButtonClick();
  ASSERT_TRUE(TickUntil([&] { return Actual(1) > 2.0; }));
  console->FeedholdButtonClick();
  for (int i = 0; i < 20; ++i) Tick();  // at rest, then dry
  EXPECT_EQ(Axis(1).aux & 0x40, 0);
  console->ResumeButtonClick();
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(messages.empty()) << Messages();
  EXPECT_EQ(console->underruns(), 0);
  EXPECT_NEAR(Actual(1), 5.0, 0.001);
}

// Y never carried out its part of the rapid (its command was lost for good): the move
// ends with Y where it was, and the next block does not start from there: the current
// line stays on the rapid, for Start to make it again.
TEST_F(MotionWatchTest, MoveThatEndedAwayFromItsTargetStopsTheRun) {
  StartReady();
  messages.clear();
  Load("G00 X1 Y1 Z0.2\nG01 Z-0.1 F20\n");
  vekbus::SimSetTrace([this](const vekbus::Command& c) {
    const std::string name = c.name;
    if (name == "ServoLoadTraj" && c.addr == 1) vekbus::SimSetSilent(2, true);
    if (name == "ServoLoadTraj" && c.addr == 3) vekbus::SimSetSilent(2, false);
    trace.push_back({name, c.addr, {}, 0, 0, 0});
  });
  console->StartButtonClick();
  ASSERT_TRUE(TickUntil([&] { return !messages.empty(); }, 50));
  vekbus::SimSetTrace({});
  EXPECT_EQ(messages.back(), "Move ended away from its target on Y: motion stopped") << Messages();
  EXPECT_EQ(CountMessage("Move ended away from its target on Y: motion stopped"), 1);
  EXPECT_EQ(run().programRunning, 0);
  EXPECT_EQ(program().currentLine, 0);
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_NEAR(Actual(3), 0.2, 0.001);
  EXPECT_NEAR(Actual(2), 0.0, 0.001);
}

// A line lost while nothing moves shows at the next tick: the console polls each
// controller every tick while held and while idle with the servos on.
TEST_F(MotionWatchTest, LostLineShowsWhileHeldOrIdle) {
  struct Case {
    const char* name;
    bool hold;
  } cases[] = {{"held path at rest", true}, {"idle", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartReady();
    messages.clear();
    Load("G01 X5 F60\n");
    if (c.hold) {
      console->StartButtonClick();
      ASSERT_TRUE(TickUntil([&] { return Actual(1) > 1.0; }));
      console->FeedholdButtonClick();
      for (int i = 0; i < 10; ++i) Tick();  // at rest
    }
    for (uint8_t a = 1; a <= 3; ++a) vekbus::SimSetSilent(a, true);
    Tick();
    EXPECT_EQ(messages, std::vector<std::string>{"VEK Communications Error!"});
    EXPECT_TRUE(controls().MainForm.closed);
    console.reset();
    VekShutdown();
    messages.clear();
    trace.clear();
  }
}

}  // namespace
}  // namespace console_test
