// A block whose motion a lost-motion stop cut short runs again to its own end: the current
// line goes back to it, and Start (or Step) takes it from where the machine stands to where
// the program meant it to end, its words read from where it began, before the program
// goes on. The next block never starts from a place the one before did not reach.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "tests/console/console_fixture.h"

namespace console_test {
namespace {

constexpr double kCount = 1.0 / 2000;  // one count of every axis, inches
constexpr double kTwoPi = 6.283185307179586;

using Point = std::array<double, 3>;

double Distance(const Point& a, const Point& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// A contour piece from the end of the one before: a line, or an arc counter-clockwise about
// a centre in XY (a helix when its ends differ in Z).
struct Piece {
  bool arc;
  Point end;
  double cx = 0, cy = 0;
};

double DistanceToPiece(const Point& p, const Point& from, const Piece& piece) {
  if (!piece.arc) {
    double along = 0, length2 = 0;
    for (int i = 0; i < 3; ++i) {
      along += (p[i] - from[i]) * (piece.end[i] - from[i]);
      length2 += (piece.end[i] - from[i]) * (piece.end[i] - from[i]);
    }
    const double t = std::clamp(length2 > 0 ? along / length2 : 0.0, 0.0, 1.0);
    Point foot;
    for (int i = 0; i < 3; ++i) foot[i] = from[i] + t * (piece.end[i] - from[i]);
    return Distance(p, foot);
  }
  auto angleOf = [&](const Point& q) { return std::atan2(q[1] - piece.cy, q[0] - piece.cx); };
  auto turn = [](double a) { return std::fmod(std::fmod(a, kTwoPi) + kTwoPi, kTwoPi); };
  const double start = angleOf(from);
  const double sweep = turn(angleOf(piece.end) - start);
  const double along = turn(angleOf(p) - start);
  if (along > sweep) return std::min(Distance(p, from), Distance(p, piece.end));
  const double radius = std::hypot(from[0] - piece.cx, from[1] - piece.cy);
  const double t = along / sweep;
  const Point onArc{piece.cx + radius * std::cos(start + along), piece.cy + radius * std::sin(start + along),
                    from[2] + t * (piece.end[2] - from[2])};
  return Distance(p, onArc);
}

// The contour the programs below cut: along X, a quarter arc, up Y, a quarter arc, back
// along X; the first arc a helix down 0.05 in the helical programs.
std::vector<Piece> Contour(double helixDrop) {
  const double z = -0.1, low = z - helixDrop;
  return {{false, {4, 1, z}}, {true, {5, 2, low}, 4, 2}, {false, {5, 5, low}}, {true, {4, 6, low}, 4, 5},
          {false, {1, 6, low}}};
}
constexpr Point kContourStart{1, 1, -0.1};

// Lines 2 to 6 are the contour (joined into one path), after a rapid and a plunge.
constexpr const char* kAbsolute =
    "G00 X1 Y1 Z0.2\nG01 Z-0.1 F20\nG01 X4 F60\nG03 X5 Y2 I0 J1\nG01 Y5\nG03 X4 Y6 I-1 J0\nG01 X1\nG00 Z0.2\n";
constexpr const char* kIncremental =
    "G00 X1 Y1 Z0.2\nG01 Z-0.1 F20\nG91 G01 X3 F60\nG03 X1 Y1 I0 J1\nG01 Y3\nG03 X-1 Y1 I-1 J0\nG01 X-3\n"
    "G90 G00 Z0.2\n";
constexpr const char* kIncrementalHelix =
    "G00 X1 Y1 Z0.2\nG01 Z-0.1 F20\nG91 G01 X3 F60\nG03 X1 Y1 Z-0.05 I0 J1\nG01 Y3\nG03 X-1 Y1 I-1 J0\n"
    "G01 X-3\nG90 G00 Z0.2\n";
constexpr const char* kAbsoluteCentres =
    "G90.1\nG00 X1 Y1 Z0.2\nG01 Z-0.1 F20\nG01 X4 F60\nG03 X5 Y2 I4 J2\nG01 Y5\nG03 X4 Y6 I4 J5\nG01 X1\n"
    "G00 Z0.2\n";

// A contour stopped in one of its blocks: the buffers run dry, or a watchdog stops the axes.
struct ContourCase {
  const char* name;
  const char* program;
  double helixDrop;
  int line;                                     // the block stopped in
  std::function<bool(const Point&, int)> when;  // where the stall begins (commanded position,
                                                // current line)
  bool watchdog;                                // a stall beyond the watchdog's time, on a buffer
                                                // that lasts longer
  bool step;                                    // Step through the rest, not Start
  double offPath;                               // how far the run after the stop may stray, in
};

// A point-to-point move a watchdog stopped.
struct MoveCase {
  const char* name;
  bool homed;
  const char* program;
  int line;                                     // the block of the move
  std::function<bool(const Point&, int)> when;
  Point target;                                 // where the move was sent
  Point next;                                   // where the next block's plunge ends
};

class InterruptedBlockTest : public ConsoleTest {
 public:
  // One tick, then the machine runs to the next with its commanded position sampled every
  // few milliseconds.
  void SampledTick() {
    console->PathTimerTimer();
    const double interval = console->controls().PathTimer.intervalMs / 1000.0;
    for (int i = 0; i < kSteps; ++i) {
      vekbus::SimAdvance(interval / kSteps);
      samples.push_back(Commanded());
    }
  }
  bool RunSampled(int maxTicks = 400) {
    for (int i = 0; i < maxTicks && !Idle(); ++i) SampledTick();
    return Idle();
  }
  // Ticks until `when` holds, looked at every few milliseconds between them; then the
  // console misses its ticks for `seconds` (the machine runs on), and one tick follows.
  bool StallWhen(const std::function<bool(const Point&, int line)>& when, double seconds) {
    const double interval = console->controls().PathTimer.intervalMs / 1000.0;
    for (int tick = 0; tick < 2000; ++tick) {
      console->PathTimerTimer();
      for (int i = 0; i < kSteps; ++i) {
        vekbus::SimAdvance(interval / kSteps);
        if (!when(Commanded(), program().currentLine)) continue;
        vekbus::SimAdvance(seconds);
        console->PathTimerTimer();
        return true;
      }
    }
    return false;
  }
  Point Commanded() const {
    Point p;
    for (uint8_t a = 1; a <= 3; ++a) p[a - 1] = Axis(a).commanded * kCount;
    return p;
  }
  void ShutDown() {
    console.reset();
    VekShutdown();
    messages.clear();
    trace.clear();
  }

  void RunContour(const ContourCase& c);
  void RunMove(const MoveCase& c);

  static constexpr int kSteps = 40;
  std::vector<Point> samples;
};

void InterruptedBlockTest::RunContour(const ContourCase& c) {
  ini["bufsize:"] = c.watchdog ? "90" : "30";  // 3 s of points, or 1 s
  sim.watchdogSeconds = 2.0;
  StartReady();
  messages.clear();
  Load(c.program);
  console->SetContouringChecked(true);
  console->StartButtonClick();
  ASSERT_TRUE(StallWhen(c.when, c.watchdog ? 2.5 : 1.5));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], c.watchdog
                             ? "Watchdog stop on X, Y, Z (the controller heard no command in time): motion stopped"
                             : "Path points ran out on X, Y, Z before the end of the path: motion stopped");
  EXPECT_EQ(program().currentLine, c.line);
  EXPECT_EQ(program().listingFirst + program().listingSelected, c.line);  // the listing shows it
  const Point stopped = Commanded();
  Tick();

  samples.clear();
  if (c.step) {
    while (program().currentLine < program().lineCount && messages.size() == 1) {
      console->StepButtonClick();
      ASSERT_TRUE(RunSampled()) << Messages();
    }
  } else {
    console->StartButtonClick();
    ASSERT_TRUE(RunSampled()) << Messages();
  }
  EXPECT_EQ(messages.size(), 1u) << Messages();
  // Every point cut after the stop lies on the contour (or on the way up from its end):
  // the rest of the block stopped in, then each block after it, in order.
  const std::vector<Piece> contour = Contour(c.helixDrop);
  const Point end = contour.back().end;
  int piece = c.line - (c.program == kAbsoluteCentres ? 3 : 2);
  for (const Point& p : samples) {
    const bool up = std::hypot(p[0] - end[0], p[1] - end[1]) <= kCount && p[2] >= end[2] - kCount;
    Point from = piece == 0 ? kContourStart : contour[piece - 1].end;
    int on = -1;  // the piece it lies on: this one, or one further on
    for (int i = piece; i < static_cast<int>(contour.size()) && on < 0; ++i) {
      if (DistanceToPiece(p, from, contour[i]) <= c.offPath) on = i;
      from = contour[i].end;
    }
    if (on < 0 && !up) {
      ADD_FAILURE() << "off the contour at " << p[0] << ", " << p[1] << ", " << p[2];
      break;
    }
    if (on > piece + 1) ADD_FAILURE() << "skipped piece " << piece + 1;
    if (on >= 0) piece = on;
  }
  EXPECT_EQ(piece, static_cast<int>(contour.size()) - 1);
  EXPECT_LE(Distance(samples.front(), stopped), 0.01);  // it began where the axes stopped
  EXPECT_NEAR(Actual(1), end[0], 0.001);
  EXPECT_NEAR(Actual(2), end[1], 0.001);
  EXPECT_NEAR(Actual(3), 0.2, 0.001);
  EXPECT_EQ(program().currentLine, program().lineCount);
}

void InterruptedBlockTest::RunMove(const MoveCase& c) {
  sim.watchdogSeconds = 2.0;
  if (c.homed) {
    StartUp(Answer::Yes);
    ASSERT_EQ(run().homed, 1) << Messages();
    Tick();
  } else {
    StartReady();
  }
  messages.clear();
  Load(c.program);
  console->StartButtonClick();
  ASSERT_TRUE(StallWhen(c.when, 5.0));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Watchdog stop on ", 0), 0u) << messages[0];
  EXPECT_EQ(program().currentLine, c.line);
  const Point stopped = Commanded();
  Tick();

  samples.clear();
  console->StartButtonClick();
  ASSERT_TRUE(RunSampled()) << Messages();
  EXPECT_EQ(messages.size(), 1u) << Messages();
  // The move reaches its target before anything else moves the tool: until then each axis
  // only runs on from where it stopped toward it.
  const auto reached = std::find_if(samples.begin(), samples.end(),
                                    [&](const Point& p) { return Distance(p, c.target) <= 2 * kCount; });
  ASSERT_NE(reached, samples.end());
  double outside = 0;
  for (auto p = samples.begin(); p != reached; ++p) {
    for (int axis = 0; axis < 3; ++axis) {
      outside = std::max(outside, std::min(stopped[axis], c.target[axis]) - (*p)[axis]);
      outside = std::max(outside, (*p)[axis] - std::max(stopped[axis], c.target[axis]));
    }
  }
  EXPECT_LE(outside, kCount);
  EXPECT_NEAR(Actual(1), c.next[0], 0.001);
  EXPECT_NEAR(Actual(2), c.next[1], 0.001);
  EXPECT_NEAR(Actual(3), c.next[2], 0.001);
}

// Stopped in block k of a contour (buffers run dry, or a watchdog stop), the run goes on from
// that block: the rest of it and every block after are cut as programmed, from wherever the
// machine stopped, and the contour ends where the program ends it.
TEST_F(InterruptedBlockTest, ContourStoppedInABlockGoesOnFromThatBlock) {
  const ContourCase cases[] = {
      // The buffers hold 0.7 s to 1.2 s of points at a tick: each stall begins where the
      // axes then stop in the block named.
      {"a line", kAbsolute, 0, 4, [](const Point& p, int) { return p[1] > 2.5; }, false, false, 3 * kCount},
      {"a line, G91", kIncremental, 0, 4, [](const Point& p, int) { return p[1] > 2.5; }, false, false, 3 * kCount},
      {"an arc (I, J)", kAbsolute, 0, 3, [](const Point& p, int) { return p[0] > 4.0 && p[1] < 1.5; }, false,
       false, 3 * kCount},
      {"a helix, G91", kIncrementalHelix, 0.05, 3, [](const Point& p, int) { return p[0] > 4.0 && p[1] < 1.5; },
       false, false, 3 * kCount},
      {"an arc, G90.1", kAbsoluteCentres, 0, 6, [](const Point& p, int) { return p[1] > 5.0 && p[0] > 4.0; },
       false, false, 3 * kCount},
      {"the last block", kAbsolute, 0, 6, [](const Point& p, int) { return p[1] > 5.99 && p[0] < 4.0; }, false,
       false, 3 * kCount},
      {"a line, then Step", kAbsolute, 0, 4, [](const Point& p, int) { return p[1] > 2.5; }, false, true,
       3 * kCount},
      // The watchdogs stop the axes 2 s after the last tick, in the arc, with the planner's
      // points streamed into the line after it; each axis coasts to rest on its own, so the
      // stop point lies a little off the arc.
      {"an arc, watchdog stop", kAbsolute, 0, 3, [](const Point& p, int) { return p[0] > 3.5 && p[1] < 1.5; },
       true, false, 0.02},
  };
  for (const ContourCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunContour(c);
    ShutDown();
  }
}

// A watchdog stop in the middle of a point-to-point move: the current line goes back to
// its block, and Start completes the move to its target first; the next block then runs
// from there.
TEST_F(InterruptedBlockTest, MoveStoppedByAWatchdogCompletesBeforeTheNextBlock) {
  const MoveCase cases[] = {
      {"G00", false, "G00 X10 Y8 Z0.2\nG01 Z-0.1 F20\n", 0, [](const Point& p, int) { return p[0] > 2.0; },
       {10, 8, 0.2}, {10, 8, -0.1}},
      {"G00, G91", false, "G91 G00 X9 Y7 Z0.2\nG01 Z-0.3 F20\n", 0, [](const Point& p, int) { return p[0] > 2.0; },
       {9, 7, 0.2}, {9, 7, -0.1}},
      // Past the point it names, on its way home (X and Y, the axes it names): on home from
      // where it stands. Home is where homing left the axes, whole counts below 11.9, 8.9.
      {"G28 through a point", true, "G00 X2 Y2 Z0\nG28 X4 Y4\nG01 Z0.3 F20\n", 1,
       [](const Point& p, int line) { return line == 2 && p[0] > 6.0; }, {11.9, 8.9, 0}, {11.9, 8.9, 0.3}},
      // A drilling block is still the current line between its moves: the hole is drilled
      // where the program put it.
      {"a drilling cycle's rapid", false, "G00 X1 Y1 Z0.2\nG81 X8 Y6 Z-0.2 R0.1 F20\n", 1,
       [](const Point& p, int) { return p[0] > 3.0; }, {8, 6, 0.2}, {8, 6, 0.2}},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunMove(c);
    ShutDown();
  }
}

}  // namespace
}  // namespace console_test
