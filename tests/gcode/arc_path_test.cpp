// Every valid arc on the real planner and the simulated machine: each point the controllers
// receive is measured against the true arc, worked out here from the arc's centre, radius,
// sweep and climb, on machines of several scales, in each plane, in the centre and radius
// forms, as helices and below the planner's shortest length.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/gcode/planner_run.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// An arc in the coordinates of its plane: a, b in the plane (counter-clockwise from a to b
// about the plane's normal), h along the normal; all in counts, so that one table fits
// every scale.
struct Arc {
  double centre[3];      // a, b, h
  double radius;
  double startDegrees;   // of the start about the centre, from a toward b
  double sweepDegrees;   // counter-clockwise positive
  double rise;           // along h, start to end
};

// A plane: which program axis each of a, b, h is, and its G word.
struct Plane {
  const char* word;
  int axis[3];
};
constexpr Plane kPlanes[] = {{"G17", {0, 1, 2}}, {"G18", {2, 0, 1}}, {"G19", {1, 2, 0}}};

// The true arc at fraction t, counts of X, Y, Z.
std::array<double, 3> TruePoint(const Arc& arc, const Plane& plane, double t) {
  const double angle = (arc.startDegrees + arc.sweepDegrees * t) * kPi / 180;
  const double local[3] = {arc.centre[0] + arc.radius * std::cos(angle), arc.centre[1] + arc.radius * std::sin(angle),
                           arc.centre[2] + arc.rise * t};
  std::array<double, 3> p{};
  for (int k = 0; k < 3; ++k) p[plane.axis[k]] = local[k];
  return p;
}

// How far a point the controllers received lies from the true point: the received count
// is the planner's position truncated toward zero, which lay in [count, count + 1) (every
// position here is positive), so the distance is taken from that cell.
double CellDistance(const std::array<int32_t, 3>& count, const std::array<double, 3>& truth) {
  double sum = 0;
  for (int axis = 0; axis < 3; ++axis) {
    double d = std::max({0.0, count[axis] - truth[axis], truth[axis] - (count[axis] + 1.0)});
    sum += d * d;
  }
  return std::sqrt(sum);
}

// The distance of a received point from the true arc: the nearest point of the arc by
// angle about the centre, tried on every turn the sweep makes.
double Deviation(const Arc& arc, const Plane& plane, const std::array<int32_t, 3>& count) {
  const double a = count[plane.axis[0]] + 0.5 - arc.centre[0];
  const double b = count[plane.axis[1]] + 0.5 - arc.centre[1];
  const double turn = 360.0;
  double along = std::atan2(b, a) * 180 / kPi - arc.startDegrees;
  if (arc.sweepDegrees < 0) along = -along;
  along = std::fmod(std::fmod(along, turn) + turn, turn);
  const double sweep = std::fabs(arc.sweepDegrees);
  double best = 1e300;
  for (double d = along - turn; d <= sweep + turn; d += turn) {
    const double t = std::clamp(d / sweep, 0.0, 1.0);
    best = std::min(best, CellDistance(count, TruePoint(arc, plane, t)));
  }
  // Near either end, the end itself.
  best = std::min({best, CellDistance(count, TruePoint(arc, plane, 0)), CellDistance(count, TruePoint(arc, plane, 1))});
  return best;
}

class ArcPath : public PlannerRun {
 protected:
  // A machine of this scale that records every path point sent to it.
  void Start(float scale) {
    Configure(scale);
    scale_ = scale;
    for (auto& axis : sent_) axis.clear();
    vekbus::SimSetTrace([this](const vekbus::Command& c) {
      if (std::strcmp(c.name, "ServoAddPathpoints") != 0 || c.addr < 1 || c.addr > 3) return;
      sent_[c.addr - 1].insert(sent_[c.addr - 1].end(), c.points, c.points + c.npoints);
    });
  }

  std::vector<std::array<int32_t, 3>> Received() const {
    std::vector<std::array<int32_t, 3>> points;
    EXPECT_EQ(sent_[0].size(), sent_[1].size());
    EXPECT_EQ(sent_[0].size(), sent_[2].size());
    for (size_t k = 0; k < sent_[0].size(); ++k) points.push_back({sent_[0][k], sent_[1][k], sent_[2][k]});
    return points;
  }
  void ForgetReceived() {
    for (auto& axis : sent_) axis.clear();
  }

  // A program coordinate of so many counts, as a word's text.
  std::string Word(char letter, double counts) const {
    char text[40];
    std::snprintf(text, sizeof text, "%c%.7f", letter, counts / scale_);
    return text;
  }

  // The blocks of the arc: a rapid to its start, a feed that makes it last some seconds,
  // then the arc in the radius form or by its centre.
  std::vector<std::string> Blocks(const Arc& arc, const Plane& plane, bool radiusForm) const {
    const std::array<double, 3> start = TruePoint(arc, plane, 0), end = TruePoint(arc, plane, 1);
    std::string rapid = "G0";
    for (int axis = 0; axis < 3; ++axis) rapid += " " + Word("XYZ"[axis], start[axis]);
    const double length = std::hypot(arc.radius * std::fabs(arc.sweepDegrees) * kPi / 180, arc.rise) / scale_;
    char feed[40];
    std::snprintf(feed, sizeof feed, "F%.6f", std::min(60000.0, length / 6 * 60));
    std::string block = std::string(plane.word) + (arc.sweepDegrees > 0 ? " G3" : " G2");
    for (int axis = 0; axis < 3; ++axis) block += " " + Word("XYZ"[axis], end[axis]);
    if (radiusForm) {
      block += " " + Word('R', std::fabs(arc.sweepDegrees) > 180 ? -arc.radius : arc.radius);
    } else {
      for (int k = 0; k < 2; ++k) {
        const int axis = plane.axis[k];
        block += " " + Word("IJK"[axis], arc.centre[k] - TruePoint(arc, plane, 0)[axis]);
      }
    }
    return {rapid, feed, block};
  }

  // The largest deviation of the received points from the arc, in counts; the last point
  // must be the arc's end.
  double WorstDeviation(const Arc& arc, const Plane& plane) const {
    const auto points = Received();
    EXPECT_GE(points.size(), 3u);
    double worst = 0;
    for (const auto& p : points) worst = std::max(worst, Deviation(arc, plane, p));
    if (!points.empty()) {
      EXPECT_LE(CellDistance(points.back(), TruePoint(arc, plane, 1)), 1e-3) << "end";
    }
    return worst;
  }

  float scale_ = 1;
  std::array<std::vector<int32_t>, 3> sent_;
};

TEST_F(ArcPath, EveryArcStaysWithinACountOnEveryScaleAndPlane) {
  struct Case {
    const char* what;
    Arc arc;
    bool radiusForm;
  };
  // Centres well inside the positive quadrant, so that every position counts up.
  const Case cases[] = {
      {"quarter by its centre (a planner arc)", {{6100, 6100, 1000}, 3000, 30, 90, 0}, false},
      {"three quarters clockwise by R", {{6100, 6100, 1000}, 3000, 10, -270, 0}, true},
      {"under half counter-clockwise by R", {{3100, 3100, 1000}, 1500, 200, 120, 0}, true},
      {"helix: a full turn clockwise, climbing", {{5100, 5100, 1000}, 2500, 0, -360, 800}, false},
      {"helix falling two counts", {{500, 500, 1000}, 200, 45, -180, -2}, false},
      {"under the planner's shortest length", {{100, 100, 1000}, 12, 60, -150, 0}, false},
      {"full circle under the shortest length", {{100, 100, 1000}, 8, 0, 360, 0}, false},
      {"helix under the shortest length by R", {{100, 100, 1000}, 20, 100, 90, 30}, true},
  };
  for (float scale : {78.74f, 100.0f, 1000.0f, 2000.0f, 25400.0f}) {
    for (const Plane& plane : kPlanes) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", " << plane.word << ", " << scale << " counts per unit");
        Start(scale);
        const auto blocks = Blocks(c.arc, plane, c.radiusForm);
        ASSERT_EQ(Refused({blocks[0], blocks[1]}, 1), std::vector<int>{});
        ForgetReceived();
        EXPECT_EQ(Refused({blocks[2]}, 1), std::vector<int>{}) << blocks[2];
        EXPECT_LE(WorstDeviation(c.arc, plane), 1.0) << blocks[2];
        Restart();
      }
    }
  }
}

// A helix of more chords than one path holds runs in several paths, and goes on from where
// the last path ended: in a run, and after the operator stopped it and pressed Start (the
// interpreter then takes the machine's position as the block's start).
TEST_F(ArcPath, HelixOfMoreChordsThanAPathHoldsRunsInSeveralPaths) {
  const Arc arc{{300000, 300000, 1000}, 127000, 0, 360, 12700};  // 5 in at 25400 counts per in
  const Plane& plane = kPlanes[0];
  const struct {
    const char* how;
    int contouring;
    bool stopped;  // after the first path, as the operator's Stop and Start leave it
  } ways[] = {{"run, contouring", 1, false}, {"run", 0, false}, {"stopped and started", 1, true}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    Start(25400.0f);
    const auto blocks = Blocks(arc, plane, false);
    ASSERT_EQ(Refused({blocks[0], blocks[1]}, 1), std::vector<int>{});
    ForgetReceived();
    if (!way.stopped) {
      EXPECT_EQ(Refused({blocks[2]}, way.contouring), std::vector<int>{});
    } else {
      ASSERT_EQ(ExecuteBlock(*session, blocks[2].c_str(), way.contouring), -1);  // the first path
      FinishMotion();
      InterpreterState& s = session->interp;
      for (int axis = 0; axis < 3; ++axis) {  // Start: the block begins where the machine is
        AxisConfig a = AxisOf(session->config, axis);
        s.target[axis] = static_cast<float>((ServoGetPos(a.addr) + ServoGetPError(a.addr)) / double{a.scale});
      }
      EXPECT_EQ(Refused({blocks[2]}, way.contouring), std::vector<int>{});
      ++handedBack;
    }
    EXPECT_EQ(handedBack, 1);
    EXPECT_LE(WorstDeviation(arc, plane), 1.0);
    Restart();
  }
}

// Stopped and started in the middle of such a helix, the block means what it meant from the
// arc's start: with G91, with X and Y left out (the usual helical ramp), with G90.1 centres.
TEST_F(ArcPath, HelixStoppedHalfwayGoesOnFromItsOwnStart) {
  const Arc arc{{300000, 300000, 1000}, 127000, 0, 360, 12700};  // as above: more than one path
  const Plane& plane = kPlanes[0];
  const char* blocks[] = {"G91 G3 X0 Y0 Z0.5 I-5 J0", "G3 Z0.5393701 I-5 J0",
                          "G90.1 G3 X16.8110236 Y11.8110236 Z0.5393701 I11.8110236 J11.8110236"};
  for (const char* block : blocks) {
    SCOPED_TRACE(block);
    Start(25400.0f);
    ASSERT_EQ(Refused({"G0 X16.8110236 Y11.8110236 Z0.0393701", "F6000"}, 1), std::vector<int>{});
    ForgetReceived();
    ASSERT_EQ(ExecuteBlock(*session, block, 1), -1);  // the first path
    FinishMotion();
    InterpreterState& s = session->interp;
    for (int axis = 0; axis < 3; ++axis) {  // Start: the block begins where the machine is
      AxisConfig a = AxisOf(session->config, axis);
      s.target[axis] = static_cast<float>((ServoGetPos(a.addr) + ServoGetPError(a.addr)) / double{a.scale});
    }
    EXPECT_EQ(Refused({block}, 1), std::vector<int>{});
    EXPECT_LE(WorstDeviation(arc, plane), 1.0);
    Restart();
  }
  // Another arc run from where the machine stopped is an arc of its own, from there.
  Start(25400.0f);
  ASSERT_EQ(Refused({"G0 X16.8110236 Y11.8110236 Z0.0393701", "F6000"}, 1), std::vector<int>{});
  ASSERT_EQ(ExecuteBlock(*session, blocks[0], 1), -1);
  FinishMotion();
  int32_t stopped[3];
  for (int axis = 0; axis < 3; ++axis) {
    AxisConfig a = AxisOf(session->config, axis);
    stopped[axis] = ServoGetPos(a.addr) + ServoGetPError(a.addr);
    session->interp.target[axis] = static_cast<float>(stopped[axis] / double{a.scale});
  }
  EXPECT_EQ(Refused({"G91 G3 X0 Y0 Z0.1 I-5 J0"}, 1), std::vector<int>{});
  EXPECT_NEAR(ServoGetPos(1), stopped[0], 1);
  EXPECT_NEAR(ServoGetPos(2), stopped[1], 1);
  EXPECT_NEAR(ServoGetPos(3), stopped[2] + 2540, 1);
}

// The arc of a block a lost-motion stop cut short goes on from where the machine stands,
// about the programmed centre, when that point lies on the arc within the planner's
// tolerance (40 counts here); the block's words are read from where it began. Exactly on
// the circle it is one planner arc; off it, chords that come back onto the arc by its end.
TEST_F(ArcPath, ArcCutShortGoesOnFromWhereTheMachineStands) {
  const Arc quarter{{6100, 6100, 1000}, 3000, 30, 90, 0};
  const struct {
    const char* what;
    float scale;
    Arc arc;
    double at;        // where the machine stands: the fraction of the arc,
    double outside;   // and how far outside its circle, counts
    bool incremental; // the block in G91
    bool runs;        // else refused, and nothing moves
    bool paths = false;  // the rest runs in several paths of chords
  } cases[] = {
      {"on the arc", 2000, quarter, 0.5, 0, false, true},
      {"10 counts outside it", 2000, quarter, 0.5, 10, false, true},
      {"60 counts outside it", 2000, quarter, 0.5, 60, false, false},
      {"on its circle, before its start", 2000, quarter, -0.3, 0, false, false},
      // 19 counts before its end, which is its start: the whole circle again, not skipped.
      {"a full circle, at its start", 2000, {{6100, 6100, 1000}, 3000, 0, 360, 0}, -0.001, 0, false, true},
      {"a helix in G91", 2000, {{6100, 6100, 1000}, 3000, 30, 90, 400}, 0.5, 0, true, true},
      {"a helix of more chords than a path holds, in G91", 25400, {{300000, 300000, 1000}, 127000, 0, 360, 12700},
       0.1, 5, true, true, true},
  };
  const Plane& plane = kPlanes[0];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.scale);
    std::vector<std::string> blocks = Blocks(c.arc, plane, false);
    if (c.incremental) {
      const std::array<double, 3> start = TruePoint(c.arc, plane, 0), end = TruePoint(c.arc, plane, 1);
      blocks[2] = "G17 G91 G3";
      for (int axis = 0; axis < 3; ++axis) blocks[2] += " " + Word("XYZ"[axis], end[axis] - start[axis]);
      blocks[2] += " " + Word('I', c.arc.centre[0] - start[0]) + " " + Word('J', c.arc.centre[1] - start[1]);
    }
    ASSERT_EQ(Refused({blocks[0], blocks[1]}, 1), std::vector<int>{});
    InterpreterState& s = session->interp;
    BeginBlock(s);  // the block as it began, then cut short
    NoteBlockStart(*session, 0);
    s.interrupted.block = s.begun;
    std::array<double, 3> stop = TruePoint(c.arc, plane, c.at);
    for (int k = 0; k < 2; ++k) {
      stop[k] = c.arc.centre[k] + (stop[k] - c.arc.centre[k]) * (c.arc.radius + c.outside) / c.arc.radius;
    }
    ASSERT_EQ(Refused({"G90 G0 " + Word('X', stop[0]) + " " + Word('Y', stop[1]) + " " + Word('Z', stop[2])}, 0),
              std::vector<int>{});
    double stopped[3];
    for (uint8_t a = 1; a <= 3; ++a) stopped[a - 1] = ServoGetPos(a);
    ForgetReceived();

    CommandedProgramPoint(*session, s.target);  // Start
    BlockWords words;
    ReadBlockWords(blocks[2].c_str(), words);
    int r, handedBack = 0;
    while ((r = ExecuteBlockWords(*session, words, 0, 0)) == -1) {  // its paths of chords
      ++handedBack;
      FinishMotion();
    }
    EXPECT_EQ(handedBack > 0, c.paths);
    if (!c.runs) {
      EXPECT_EQ(r, -3);
      EXPECT_TRUE(Received().empty());
      EXPECT_EQ(s.interrupted.block.line, 0);  // a Start after a jog back reads it from its start again
      Restart();
      continue;
    }
    ASSERT_EQ(r, 0);
    FinishMotion();
    EXPECT_EQ(s.interrupted.block.line, -1);
    const auto points = Received();
    ASSERT_FALSE(points.empty());
    EXPECT_LE(WorstDeviation(c.arc, plane), c.outside + 1.5);  // the stop point rounded to counts
    for (size_t k = points.size() * 9 / 10; k < points.size(); ++k) {  // back on the arc by its end
      EXPECT_LE(Deviation(c.arc, plane, points[k]), 1.0) << k;
    }
    // It began where the machine stood: one step of the path's acceleration from there.
    const MachineConfig& m = session->config;
    const double firstStep = m.pathAccel / (m.pfreq * m.pfreq) * c.scale;
    EXPECT_LE(std::hypot(points[0][0] - stopped[0], points[0][1] - stopped[1], points[0][2] - stopped[2]),
              firstStep + 2);
    auto angle = [&](const std::array<int32_t, 3>& p) {
      return std::atan2(p[1] - c.arc.centre[1], p[0] - c.arc.centre[0]);
    };
    double turned = 0;  // how far round the centre the points went
    for (size_t k = 1; k < points.size(); ++k) turned += std::remainder(angle(points[k]) - angle(points[k - 1]), 2 * kPi);
    const double rest = (1 - std::max(0.0, c.at)) * c.arc.sweepDegrees * kPi / 180;
    EXPECT_NEAR(turned, rest, 0.01);
    Restart();
  }
}

// A fillet of CAM output, 0.07 mm of radius, on a machine of 78.74 counts per mm.
TEST_F(ArcPath, SmallFilletOfCamOutputRuns) {
  for (int contouring : {0, 1}) {
    Start(78.74f);
    EXPECT_EQ(Refused({"G0 X12.17082 Y22.25926 Z0", "F300", "G2 X12.25488 Y22.2041 I0.01445 J-0.06961"},
                      contouring),
              std::vector<int>{});
    EXPECT_EQ(ServoGetPos(1), static_cast<int32_t>(12.25488 * 78.74));
    EXPECT_EQ(ServoGetPos(2), static_cast<int32_t>(22.2041 * 78.74));
    Restart();
  }
}

// Arcs that are really inconsistent are refused; each block here starts at (1, 1, 0).
TEST_F(ArcPath, InconsistentArcsAreStillRefused) {
  Start(2000.0f);  // the tolerance: 40 counts, 0.02
  ASSERT_EQ(Refused({"G0 X1 Y1 Z0", "F60"}, 1), std::vector<int>{});
  const struct {
    const char* block;
    int result;
  } cases[] = {
      {"G2 X1.23 Y1 I0.1 J0", -3},         // the end 0.03 farther from the centre than the start
      {"G2 X1.21 Y1 I0.1 J0", 0},          // 0.01: a slight spiral, run
      {"G2 X2 Y1 R0.45", -3},              // R too small for the chord of 1
      {"G2 X2 Y1 R0.49", 0},               // short by a rounding: a half circle
      {"G2 X1 Y1 R0.1", -3},               // R with ends that meet
      {"G2 X1.2 Y1 I0.1 J0 K0.05", -3},    // a centre off the plane
      {"G3 X1.2 Y1 I0 J0", -3},            // no radius
      {"G3 X1.002 Y1 I0.001 J0 K0.03", -3},  // a small arc's centre off the plane
      {"G2 X1.2 Y1 Z-0.1 I0.1 J0", 0},     // a helix
  };
  for (const auto& c : cases) {
    std::copy_n(std::array<float, 3>{1, 1, 0}.begin(), 3, session->interp.target);
    EXPECT_EQ(ExecuteBlock(*session, c.block, 0), c.result) << c.block;
    FinishMotion();
    if (c.result == 0) {
      ASSERT_EQ(Refused({"G0 X1 Y1 Z0"}, 0), std::vector<int>{});
    }
  }
}

}  // namespace
