// The bus time of every supervisor tick, worked out from the commands the tick sent and
// the line's framing at 115200 baud (tests/corvane/wire_time.h). In virtual time the plan
// is exact: whatever the program (rapids, lines on one axis or three, contoured arcs, a
// feed hold), the path rate and the buffer depth, every tick leaves more than half
// its interval to the rest of the console, the first tick of each path and its last
// included, and no path buffer runs dry.
#include <algorithm>
#include <sstream>

#include "tests/console/console_fixture.h"
#include "tests/corvane/wire_time.h"

namespace console_test {
namespace {

// The share of a tick the plan may take: under half, with room left for what a real line
// adds (the adapter's and the operating system's latency).
constexpr double kMostShare = 0.46;

double TickSeconds(const std::vector<TracedCommand>& trace, size_t from) {
  double s = 0;
  for (size_t k = from; k < trace.size(); ++k) {
    const TracedCommand& c = trace[k];
    const bool answered = !(c.name == "ServoStartPathMode" && !c.args.empty() && c.args[0] == 0);
    s += corvane_test::WireSeconds(c.name, c.npoints, answered);
  }
  return s;
}

std::string Listed(const std::vector<TracedCommand>& trace, size_t from) {
  std::string text;
  for (size_t k = from; k < trace.size(); ++k) {
    text += " " + trace[k].name + " " + std::to_string(trace[k].addr);
    if (trace[k].npoints) text += "/" + std::to_string(trace[k].npoints);
  }
  return text;
}

constexpr const char* kLines =
    "G20 G17 G90\nG00 X4 Y4 Z0.2\nG01 Z-0.05 F20\nG01 X1 Y1 F60\nG01 X6 F60\n"
    "G01 X6.02 F60\nG00 Z0.2\nG00 X0 Y0\n";
// Contoured arcs that join, a full circle, a helix, an arc in the XZ plane.
constexpr const char* kArcs =
    "G20 G17 G90\nG00 X4 Y4 Z0.2\nG01 Z-0.05 F20\nM21\nG01 X5 F40\nG02 X6 Y3 I0 J-1\n"
    "G03 X7 Y2 I1 J0\nG01 Y1.5\nG02 X7 Y1.5 I-0.5 J0\nG03 X6 Y1.5 Z-0.15 I-0.5 J0\nG01 X5\n"
    "G18 G03 X4.5 Z-0.15 I-0.25 K0\nG17 G01 Y2\nM22\nG00 Z0.2\nG00 X0 Y0\n";

class BusBudgetTest : public ConsoleTest {
 public:
  // One tick as PathTimer gives it: periodic, so the tick's own line time is part of its
  // interval. Returns the tick's bus time.
  double TimedTick() {
    const size_t from = trace.size();
    const double start = vekbus::SimTime();
    console->PathTimerTimer();
    const double interval = controls().PathTimer.intervalMs / 1000.0;
    vekbus::SimAdvance(std::max(0.0, interval - (vekbus::SimTime() - start)));
    const double seconds = TickSeconds(trace, from);
    if (seconds > worst) {
      worst = seconds;
      worstTick = Listed(trace, from);
    }
    return seconds;
  }

  // Starts the loaded program and ticks until it has ended.
  bool RunTimed(const std::function<void(int)>& atTick = {}) {
    console->StartButtonClick();
    for (int tick = 0; tick < 4000; ++tick) {
      if (atTick) atTick(tick);
      TimedTick();
      if (Idle()) return true;
    }
    return false;
  }

  double worst = 0;
  std::string worstTick;
};

TEST_F(BusBudgetTest, EveryTickLeavesMoreThanHalfItsInterval) {
  struct Case {
    const char* name;
    int rate, bufsize;
    const char* program;  // kLines one path a block; kArcs contours them (M21)
    bool hold = false;  // Feed Hold during the long line, Resume once it has run dry
  };
  const Case cases[] = {
      {"lines 30", 30, 30, kLines},          {"lines 60", 60, 30, kLines},
      {"lines 120", 120, 30, kLines},        {"arcs 30", 30, 30, kArcs},
      {"arcs 120", 120, 30, kArcs},          {"lines 120, bufsize 24", 120, 24, kLines},
      {"lines 120, bufsize 60", 120, 60, kLines}, {"arcs 60, bufsize 45", 60, 45, kArcs},
      {"hold 120", 120, 30, kLines, true}, {"hold 30", 30, 30, kLines, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ini["pfreq:"] = std::to_string(c.rate);
    ini["bufsize:"] = std::to_string(c.bufsize);
    StartReady();
    messages.clear();  // the power notice of start-up
    Load(c.program);
    const double interval = controls().PathTimer.intervalMs / 1000.0;
    worst = 0;
    int heldAt = -1;
    const bool ended = RunTimed([&](int tick) {
      if (!c.hold) return;
      if (heldAt < 0 && run().motionState == 1 && Actual(1) < 3.0) {
        console->FeedholdButtonClick();
        heldAt = tick;
      } else if (heldAt >= 0 && tick == heldAt + static_cast<int>(3.0 / interval)) {
        console->ResumeButtonClick();
      }
    });
    EXPECT_TRUE(ended) << Messages();
    EXPECT_TRUE(messages.empty()) << Messages();
    EXPECT_NEAR(Actual(1), 0, 1e-3);
    EXPECT_LT(worst, kMostShare * interval) << worst * 1000 << " ms of " << interval * 1000 << ":" << worstTick;
    // A held path at rest may run dry (it is started again on Resume); no other may.
    for (uint8_t a = 1; a <= 3; ++a) EXPECT_EQ(Axis(a).underruns, c.hold ? 1 : 0) << int(a);
    if (c.hold) {
      EXPECT_GE(heldAt, 0);
    }
    console.reset();
    VekShutdown();
    messages.clear();
  }
}

}  // namespace
}  // namespace console_test
