// A block whose motion a stop cut short runs again to its own end: the current line goes
// back to it, and Start (or Step) takes it from where the machine stands to where the
// program meant it to end, its words read from where it began, before the program goes
// on. The next block never starts from a place the one before did not reach. The stops: a
// lost-motion stop (the buffers ran dry, a watchdog stop), Abort Motion, a servo that drops
// out and the travel-limit stop.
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

// How the motion is cut short.
enum class Cut {
  kRanDry,             // the console misses its ticks for 1.5 s: the path buffers (1 s) run dry
  kWatchdog,           // ... for 2.5 s, beyond the watchdog's 2 s (a path's buffers last 3 s)
  kAbort,              // Abort Motion's two clicks at once: the controllers play out what they hold
  kHeldAbort,          // Feed Hold, the axes come to rest, then Abort Motion
  kServo,              // a servo drops out (Z beside a contour, the moving Y in a move); All ON
  kHeldResumedStall,   // Feed Hold, rest, Resume Motion, then the watchdog stall
};

using When = std::function<bool(const Point&, int line)>;  // commanded position, current line

// A contour stopped in one of its blocks.
struct ContourCase {
  const char* name;
  const char* program;
  double helixDrop;
  int line;     // the block stopped in
  When when;    // where the stop begins
  Cut cut;
  bool step;    // Step through the rest, not Start
  double offPath;  // how far the run after the stop may stray, in
};

// A point-to-point move cut short.
struct MoveCase {
  const char* name;
  bool homed;
  const char* program;
  int line;     // the block of the move
  When when;
  Cut cut;
  Point target;  // where the move was sent
  Point next;    // where the next block's plunge ends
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
  // Ticks until `when` holds, looked at every few milliseconds between them; then cuts the
  // motion short there and ticks on until Start is enabled again (the axes at rest, every
  // servo on). `servo`: the controller whose servo drops out.
  bool CutShortWhen(Cut cut, const When& when, uint8_t servo = 3) {
    const double interval = console->controls().PathTimer.intervalMs / 1000.0;
    for (int tick = 0; tick < 2000; ++tick) {
      console->PathTimerTimer();
      for (int i = 0; i < kSteps; ++i) {
        vekbus::SimAdvance(interval / kSteps);
        if (!when(Commanded(), program().currentLine)) continue;
        CutShort(cut, servo);
        return TickUntil([&] { return controls().StartButton.enabled; }, 40);
      }
    }
    return false;
  }
  void CutShort(Cut cut, uint8_t servo) {
    switch (cut) {
      case Cut::kRanDry:
      case Cut::kWatchdog:
        vekbus::SimAdvance(cut == Cut::kRanDry ? 1.5 : 2.5);  // the console misses its ticks
        console->PathTimerTimer();
        return;
      case Cut::kAbort:
        console->AbortButtonClick();
        console->AbortButtonClick();
        return;
      case Cut::kHeldAbort:
        console->FeedholdButtonClick();
        TickUntilAtRest();
        console->AbortButtonClick();
        return;
      case Cut::kServo:
        vekbus::SimDropServo(servo);
        Tick();
        console->AllOnButtonClick();
        return;
      case Cut::kHeldResumedStall:
        console->FeedholdButtonClick();
        TickUntilAtRest();
        console->ResumeButtonClick();
        Tick();
        CutShort(Cut::kWatchdog, servo);
        return;
    }
  }
  // The message the cut shows (its beginning), or null for none.
  static const char* CutMessage(Cut cut, uint8_t servo = 3) {
    switch (cut) {
      case Cut::kRanDry: return "Path points ran out on ";
      case Cut::kAbort: return "Click 'Abort' again to terminate motion";
      case Cut::kHeldAbort: return nullptr;
      case Cut::kServo: return servo == 2 ? "Y servo switched off: motion stopped" : "Z servo switched off: motion stopped";
      default: return "Watchdog stop on ";
    }
  }
  void TickUntilAtRest() {
    Point before;
    do {
      before = Commanded();
      Tick();
    } while (Distance(before, Commanded()) > 0);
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
  ini["bufsize:"] = c.cut == Cut::kWatchdog ? "90" : "30";  // 3 s of points, or 1 s
  sim.watchdogSeconds = 2.0;
  StartReady();
  messages.clear();
  Load(c.program);
  console->SetContouringChecked(true);
  console->StartButtonClick();
  ASSERT_TRUE(CutShortWhen(c.cut, c.when)) << Messages();
  const char* message = CutMessage(c.cut);
  const size_t shown = message ? 1 : 0;
  ASSERT_EQ(messages.size(), shown) << Messages();
  if (c.cut == Cut::kRanDry) {
    EXPECT_EQ(messages[0], "Path points ran out on X, Y, Z before the end of the path: motion stopped");
  } else if (c.cut == Cut::kWatchdog) {
    EXPECT_EQ(messages[0], "Watchdog stop on X, Y, Z (the controller heard no command in time): motion stopped");
  } else if (message) {
    EXPECT_EQ(messages[0], message);
  }
  EXPECT_EQ(program().currentLine, c.line);
  EXPECT_EQ(program().listingFirst + program().listingSelected, c.line);  // the listing shows it
  const Point stopped = Commanded();

  samples.clear();
  if (c.step) {
    while (program().currentLine < program().lineCount && messages.size() == shown) {
      console->StepButtonClick();
      ASSERT_TRUE(RunSampled()) << Messages();
    }
  } else {
    console->StartButtonClick();
    ASSERT_TRUE(RunSampled()) << Messages();
  }
  EXPECT_EQ(messages.size(), shown) << Messages();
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
  ASSERT_TRUE(CutShortWhen(c.cut, c.when, 2)) << Messages();
  const char* message = CutMessage(c.cut, 2);
  const size_t shown = message ? 1 : 0;
  ASSERT_EQ(messages.size(), shown) << Messages();
  if (message) {
    EXPECT_EQ(messages[0].rfind(message, 0), 0u) << messages[0];
  }
  EXPECT_EQ(program().currentLine, c.line);
  const Point stopped = Commanded();

  samples.clear();
  console->StartButtonClick();
  ASSERT_TRUE(RunSampled()) << Messages();
  EXPECT_EQ(messages.size(), shown) << Messages();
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

// Stopped in block k of a contour, the run goes on from that block: the rest of it and
// every block after are cut as programmed, from wherever the machine stopped, and the
// contour ends where the program ends it.
TEST_F(InterruptedBlockTest, ContourStoppedInABlockGoesOnFromThatBlock) {
  const ContourCase cases[] = {
      // The buffers hold 0.7 s to 1.2 s of points at a tick: each stall begins where the
      // axes then stop in the block named. So does Abort: the controllers play out what
      // they hold (held, then a little more to come to rest).
      {"a line", kAbsolute, 0, 4, [](const Point& p, int) { return p[1] > 2.5; }, Cut::kRanDry, false, 3 * kCount},
      {"a line, G91", kIncremental, 0, 4, [](const Point& p, int) { return p[1] > 2.5; }, Cut::kRanDry, false,
       3 * kCount},
      {"an arc (I, J)", kAbsolute, 0, 3, [](const Point& p, int) { return p[0] > 4.0 && p[1] < 1.5; }, Cut::kRanDry,
       false, 3 * kCount},
      {"a helix, G91", kIncrementalHelix, 0.05, 3, [](const Point& p, int) { return p[0] > 4.0 && p[1] < 1.5; },
       Cut::kRanDry, false, 3 * kCount},
      {"an arc, G90.1", kAbsoluteCentres, 0, 6, [](const Point& p, int) { return p[1] > 5.0 && p[0] > 4.0; },
       Cut::kRanDry, false, 3 * kCount},
      {"the last block", kAbsolute, 0, 6, [](const Point& p, int) { return p[1] > 5.99 && p[0] < 4.0; },
       Cut::kRanDry, false, 3 * kCount},
      {"a line, then Step", kAbsolute, 0, 4, [](const Point& p, int) { return p[1] > 2.5; }, Cut::kRanDry, true,
       3 * kCount},
      // The watchdogs stop the axes 2 s after the last tick, in the arc, with the planner's
      // points streamed into the line after it; each axis coasts to rest on its own, so the
      // stop point lies a little off the arc.
      {"an arc, watchdog stop", kAbsolute, 0, 3, [](const Point& p, int) { return p[0] > 3.5 && p[1] < 1.5; },
       Cut::kWatchdog, false, 0.02},
      {"a line, Abort", kAbsolute, 0, 4, [](const Point& p, int) { return p[1] > 2.5; }, Cut::kAbort, false,
       3 * kCount},
      {"an arc, Abort", kAbsolute, 0, 3, [](const Point& p, int) { return p[0] > 4.0 && p[1] < 1.5; }, Cut::kAbort,
       false, 3 * kCount},
      {"a line held to rest, Abort", kAbsolute, 0, 4, [](const Point& p, int) { return p[1] > 2.5; },
       Cut::kHeldAbort, false, 3 * kCount},
      {"an arc held to rest, Abort, then Step", kAbsolute, 0, 3,
       [](const Point& p, int) { return p[0] > 4.0 && p[1] < 1.5; }, Cut::kHeldAbort, true, 3 * kCount},
      // X and Y stop at once where Z's servo dropped out.
      {"a line, Z servo drops out", kAbsolute, 0, 4, [](const Point& p, int) { return p[1] > 3.0; }, Cut::kServo,
       false, 3 * kCount},
  };
  for (const ContourCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunContour(c);
    ShutDown();
  }
}

// A point-to-point move cut short in the middle: the current line goes back to its block,
// and Start completes the move to its target first; the next block then runs from there.
TEST_F(InterruptedBlockTest, MoveCutShortCompletesBeforeTheNextBlock) {
  const When pastX2 = [](const Point& p, int) { return p[0] > 2.0; };
  const When homeLegPastX6 = [](const Point& p, int line) { return line == 2 && p[0] > 6.0; };
  const When pastX3 = [](const Point& p, int) { return p[0] > 3.0; };
  constexpr const char* kRapid = "G00 X10 Y8 Z0.2\nG01 Z-0.1 F20\n";
  constexpr const char* kHome = "G00 X2 Y2 Z0\nG28 X4 Y4\nG01 Z0.3 F20\n";
  constexpr const char* kDrill = "G00 X1 Y1 Z0.2\nG81 X8 Y6 Z-0.2 R0.1 F20\n";
  const MoveCase cases[] = {
      {"G00", false, kRapid, 0, pastX2, Cut::kWatchdog, {10, 8, 0.2}, {10, 8, -0.1}},
      {"G00, G91", false, "G91 G00 X9 Y7 Z0.2\nG01 Z-0.3 F20\n", 0, pastX2, Cut::kWatchdog, {9, 7, 0.2},
       {9, 7, -0.1}},
      {"G00, Abort", false, kRapid, 0, pastX2, Cut::kAbort, {10, 8, 0.2}, {10, 8, -0.1}},
      {"G00 held to rest, Abort", false, kRapid, 0, pastX2, Cut::kHeldAbort, {10, 8, 0.2}, {10, 8, -0.1}},
      {"G00, Y servo drops out", false, kRapid, 0, pastX2, Cut::kServo, {10, 8, 0.2}, {10, 8, -0.1}},
      // Past the point it names, on its way home (X and Y, the axes it names): on home from
      // where it stands. Home is where homing left the axes, whole counts below 11.9, 8.9.
      {"G28 through a point", true, kHome, 1, homeLegPastX6, Cut::kWatchdog, {11.9, 8.9, 0}, {11.9, 8.9, 0.3}},
      // Resume Motion sends the held leg home again: it is still the G28's.
      {"G28 held and resumed on its way home", true, kHome, 1, homeLegPastX6, Cut::kHeldResumedStall,
       {11.9, 8.9, 0}, {11.9, 8.9, 0.3}},
      {"G28 on its way home, Abort", true, kHome, 1, homeLegPastX6, Cut::kAbort, {11.9, 8.9, 0}, {11.9, 8.9, 0.3}},
      // A drilling block is still the current line between its moves: the hole is drilled
      // where the program put it.
      {"a drilling cycle's rapid", false, kDrill, 1, pastX3, Cut::kWatchdog, {8, 6, 0.2}, {8, 6, 0.2}},
      {"a drilling cycle's rapid, Abort", false, kDrill, 1, pastX3, Cut::kAbort, {8, 6, 0.2}, {8, 6, 0.2}},
      {"a drilling cycle's rapid, Y servo drops out", false, kDrill, 1, pastX3, Cut::kServo, {8, 6, 0.2},
       {8, 6, 0.2}},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunMove(c);
    ShutDown();
  }
}

// Abort Motion goes back to a block only when it cut that block's motion short. Lines: 0 a
// rapid over, 1 the plunge, 2 a cut along X, 3 a dwell, 4 up. Whatever the abort, Start
// then plunges at (6, 4) only and cuts to X2 before the program ends.
TEST_F(InterruptedBlockTest, AbortGoesBackOnlyToABlockItCutShort) {
  struct AbortCase {
    const char* name;
    When when;
    bool held;  // Feed Hold, the axes at rest, then Abort
    int line;   // the current line once the axes stand
  };
  const AbortCase cases[] = {
      {"a rapid", [](const Point& p, int line) { return line == 1 && p[0] > 2.0; }, false, 0},
      {"a rapid held to rest", [](const Point& p, int line) { return line == 1 && p[0] > 2.0; }, true, 0},
      // The buffers' second of points at 1 in/s: the axes stop near X4.
      {"a cut", [](const Point& p, int line) { return line == 3 && p[0] < 5.0; }, false, 2},
      {"a cut held to rest", [](const Point& p, int line) { return line == 3 && p[0] < 5.0; }, true, 2},
      // No hold slows a path whose last point is out: it runs to its end, cut short nowhere.
      {"a cut whose last point is out", [this](const Point&, int line) { return line == 3 && run().motionState == 2; },
       false, 3},
      {"a dwell", [this](const Point&, int) { return console->session().interp.dwellTicks > 0; }, false, 4},
  };
  const auto runCase = [&](const AbortCase& c) {  // an ASSERT ends only its case
    StartReady();
    messages.clear();
    Load("G00 X6 Y4 Z0.2\nG01 Z-0.1 F20\nG01 X2 F60\nG04 P1\nG00 Z0.2\n");
    vekbus::SimResetExtents();
    console->StartButtonClick();
    ASSERT_TRUE(CutShortWhen(c.held ? Cut::kHeldAbort : Cut::kAbort, c.when)) << Messages();
    EXPECT_EQ(program().currentLine, c.line);
    EXPECT_EQ(program().listingFirst + program().listingSelected, c.line);

    samples.clear();
    console->StartButtonClick();
    ASSERT_TRUE(RunSampled()) << Messages();
    for (const Point& p : samples) {
      if (p[2] < 0.2 - kCount && (std::fabs(p[1] - 4) > kCount || p[0] < 2 - kCount || p[0] > 6 + kCount)) {
        ADD_FAILURE() << "below the rapid's level at " << p[0] << ", " << p[1] << ", " << p[2];
        break;
      }
    }
    EXPECT_EQ(Axis(3).minActual, -200);  // the plunge went down
    EXPECT_NEAR(Actual(1), 2, 0.001);    // and the cut on to X2 (the last move is Z's)
    EXPECT_NEAR(Actual(2), 4, 0.001);
    EXPECT_NEAR(Actual(3), 0.2, 0.001);
    EXPECT_EQ(program().currentLine, program().lineCount);
  };
  for (const AbortCase& c : cases) {
    SCOPED_TRACE(c.name);
    runCase(c);
    ShutDown();
  }
}

// Once homed, the travel-limit stop puts the current line back on the block it cut short:
// jogged back inside the limits, Start runs that block again from there, and it stops
// again at the limit (until the program or the origin is put right). The plunge after it
// never runs from where the jog left the tool.
TEST_F(InterruptedBlockTest, TravelLimitStopRunsTheBlockItCutShortAgain) {
  struct Row {
    const char* name;
    const char* program;
    bool contouring;
    int line;  // the block that leaves the limits (xmax 12)
  };
  const Row rows[] = {
      {"a rapid", "G00 X2 Y2 Z0\nG00 X13\nG01 Z-0.1 F20\n", false, 1},
      {"a cut", "G00 X2 Y2 Z0\nG01 X13 F60\nG01 Z-0.1\n", false, 1},
      {"a contour's second block", "G00 X2 Y2 Z0\nG01 X4 F60\nG01 X13\nG01 Z-0.1\n", true, 2},
  };
  const auto runRow = [&](const Row& row) {  // an ASSERT ends only its row
    StartUp(Answer::Yes);
    ASSERT_EQ(run().homed, 1) << Messages();
    Tick();
    messages.clear();
    Load(row.program);
    console->SetContouringChecked(row.contouring);
    vekbus::SimResetExtents();
    for (int start = 0; start < 2; ++start) {
      console->StartButtonClick();
      ASSERT_TRUE(TickUntil([&] { return messages.size() > static_cast<size_t>(start); })) << start;
      EXPECT_EQ(messages.back(), "Programmed move exceeds the range of motion");
      EXPECT_EQ(program().currentLine, row.line) << start;
      EXPECT_EQ(program().listingFirst + program().listingSelected, row.line) << start;
      EXPECT_GT(Actual(1), 12.0);
      ASSERT_TRUE(TickUntil([&] { return controls().StartButton.enabled; }));
      console->XMinusButtonMouseDown();  // back inside
      ASSERT_TRUE(TickUntil([&] { return Actual(1) < 11.0; }));
      console->XPlusButtonMouseUp();
      ASSERT_TRUE(TickUntil([&] { return controls().StartButton.enabled; }));
    }
    EXPECT_EQ(messages.size(), 2u) << Messages();
    EXPECT_GE(Axis(3).minActual, -1);  // no plunge below Z0
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    runRow(row);
    ShutDown();
  }
}

// The travel limits watch an aborted path while it plays out the points its controllers
// hold, and a travel-limit stop during a hold ends the hold: Resume would send the held
// move on towards the target the stop refused, and the controls would stay disabled.
TEST_F(InterruptedBlockTest, TravelLimitStopWatchesAnAbortAndEndsAHold) {
  struct Row {
    const char* name;
    const char* program;  // its second block leaves the limits (xmax 12)
    bool abort;           // Abort's two clicks, or Feed Hold
    double cutAtX;        // where the stop begins
  };
  // X decelerates at 2 in/s^2: a held rapid comes to rest 1 s after the hold, past 12.
  const Row rows[] = {
      {"an aborted cut", "G00 X2 Y2 Z0\nG01 X13 F60\nG01 Z-0.1\n", true, 11.6},
      {"a held rapid", "G00 X2 Y2 Z0\nG00 X13\nG01 Z-0.1 F20\n", false, 11.2},
  };
  const auto runRow = [&](const Row& row) {  // an ASSERT ends only its row
    ini["xaccel:"] = "2.0";
    StartUp(Answer::Yes);
    ASSERT_EQ(run().homed, 1) << Messages();
    Tick();
    messages.clear();
    Load(row.program);
    console->StartButtonClick();
    // Cut in just before the limit, between two ticks: the axes run on past it.
    const double interval = console->controls().PathTimer.intervalMs / 1000.0;
    bool near = false;
    for (int tick = 0; tick < 400 && !near; ++tick) {
      console->PathTimerTimer();
      for (int i = 0; i < kSteps && !near; ++i) {
        vekbus::SimAdvance(interval / kSteps);
        near = program().currentLine == 2 && Actual(1) > row.cutAtX;
      }
    }
    ASSERT_TRUE(near) << Messages();
    ASSERT_TRUE(messages.empty()) << Messages();
    if (row.abort) {
      console->AbortButtonClick();
      console->AbortButtonClick();
      messages.clear();  // Abort's own notice
    } else {
      console->FeedholdButtonClick();
    }
    ASSERT_TRUE(TickUntil([&] { return !messages.empty(); })) << "no stop at the limit";
    EXPECT_EQ(messages.back(), "Programmed move exceeds the range of motion");
    EXPECT_EQ(run().feedHoldState, 0);
    EXPECT_EQ(program().currentLine, 1);
    ASSERT_TRUE(TickUntil([&] { return controls().StartButton.enabled; }));
    const double stoppedX = Actual(1);
    console->ResumeButtonClick();  // nothing left to resume
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_NEAR(Actual(1), stoppedX, 0.001);
    EXPECT_EQ(messages.size(), 1u) << Messages();
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    runRow(row);
    ShutDown();
  }
}

}  // namespace
}  // namespace console_test
