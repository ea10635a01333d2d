// Canned drilling cycles end to end through tando-sim on the simulated machine: each
// cycle's moves as the check lists them (worked out by hand), what ends a cycle, every
// refusal with its line, the same run as the moves written out, and drilling programs in
// the styles of a PCB drill converter and a CAM post (written here) on an inch and a mm
// machine.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/sim/program_folder.h"

namespace {

using namespace program_folder;
using CyclePrograms = ProgramFolder;

Point PointAt(const QJsonArray& piece, qsizetype k) {
  return {piece[2 + 3 * k].toDouble(), piece[3 + 3 * k].toDouble(), piece[4 + 3 * k].toDouble()};
}

// The pieces of a file line as "R x y z" (a rapid) or "F x y z" (a feed) of their ends;
// each starts where the piece before it (of any line) ended.
std::vector<std::string> MovesOfLine(const QJsonObject& json, int line) {
  std::vector<std::string> moves;
  Point end{};
  bool first = true;
  for (const QJsonValue& value : json["path"].toArray()) {
    const QJsonArray piece = value.toArray();
    const qsizetype points = (piece.size() - 2) / 3;
    if (!first) {
      EXPECT_TRUE(Near(PointAt(piece, 0), end)) << "line " << piece[0].toInt() << " starts off";
    }
    first = false;
    end = PointAt(piece, points - 1);
    if (piece[0].toInt() != line) continue;
    char text[80];
    std::snprintf(text, sizeof text, "%c %.4f %.4f %.4f", piece[1].toInt() ? 'R' : 'F', end[0], end[1], end[2]);
    moves.push_back(text);
  }
  return moves;
}

using Moves = std::vector<std::string>;

// Checked on the inch machine, homed, origin 0: the moves each line programs.
TEST_F(CyclePrograms, EachCycleProgramsItsMoves) {
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::pair<int, Moves>> lines;
    bool mmMachine = false;
  };
  const Case cases[] = {
      {"G81, repeats, G99, and a rapid after G80",
       "G0 X1 Y1 Z0.25\nG98 G81 X1 Y1 Z-0.1 R0.1 F10\nX2\nG99 Y2\nG80\nX3\n",
       {{2, {"R 1.0000 1.0000 0.1000", "F 1.0000 1.0000 -0.1000", "R 1.0000 1.0000 0.2500"}},
        {3, {"R 2.0000 1.0000 0.2500", "R 2.0000 1.0000 0.1000", "F 2.0000 1.0000 -0.1000",
             "R 2.0000 1.0000 0.2500"}},
        {4, {"R 2.0000 2.0000 0.2500", "R 2.0000 2.0000 0.1000", "F 2.0000 2.0000 -0.1000",
             "R 2.0000 2.0000 0.1000"}},
        {5, {}},
        {6, {"R 3.0000 2.0000 0.1000"}}}},
      {"after G80 the feed mode before the cycle", "G1 X1 Y1 Z0.25 F20\nG81 Z-0.1 R0.1\nG80\nX2\n",
       {{2, {"R 1.0000 1.0000 0.1000", "F 1.0000 1.0000 -0.1000", "R 1.0000 1.0000 0.2500"}},
        {4, {"F 2.0000 1.0000 0.2500"}}}},
      {"G0 ends the cycle", "G0 X1 Y1 Z0.25\nG81 Z-0.1 R0.1 F10\nG0 Z0.5\nX2\n",
       {{3, {"R 1.0000 1.0000 0.5000"}}, {4, {"R 2.0000 1.0000 0.5000"}}}},
      // Initial level 0.5 throughout; pecks of 0.15 and 0.2 with 0.01 in back.
      {"G83 G99, G73 G98, G82",
       "G0 X1 Y1 Z0.5\nG99 G83 X1 Y1 Z-0.25 R0.1 Q0.15 F10\nG98 G73 X2 Q0.2\nG82 X3 P0.5\n",
       {{2, {"R 1.0000 1.0000 0.1000", "F 1.0000 1.0000 -0.0500", "R 1.0000 1.0000 0.1000",
             "R 1.0000 1.0000 -0.0400", "F 1.0000 1.0000 -0.2000", "R 1.0000 1.0000 0.1000",
             "R 1.0000 1.0000 -0.1900", "F 1.0000 1.0000 -0.2500", "R 1.0000 1.0000 0.1000"}},
        {3, {"R 2.0000 1.0000 0.1000", "F 2.0000 1.0000 -0.1000", "R 2.0000 1.0000 -0.0900",
             "F 2.0000 1.0000 -0.2500", "R 2.0000 1.0000 0.5000"}},
        {4, {"R 3.0000 1.0000 0.5000", "R 3.0000 1.0000 0.1000", "F 3.0000 1.0000 -0.2500",
             "R 3.0000 1.0000 0.5000"}}}},
      // With G91, R from the initial level (0.5 - 0.3) and Z from R (0.2 - 0.3).
      {"L with G91", "G0 X1 Y1 Z0.5\nG91 G81 X0.5 Y0.25 Z-0.3 R-0.3 L3 F10\nX-1\n",
       {{2, {"R 1.5000 1.2500 0.5000", "R 1.5000 1.2500 0.2000", "F 1.5000 1.2500 -0.1000",
             "R 1.5000 1.2500 0.5000", "R 2.0000 1.5000 0.5000", "R 2.0000 1.5000 0.2000",
             "F 2.0000 1.5000 -0.1000", "R 2.0000 1.5000 0.5000", "R 2.5000 1.7500 0.5000",
             "R 2.5000 1.7500 0.2000", "F 2.5000 1.7500 -0.1000", "R 2.5000 1.7500 0.5000"}},
        {3, {"R 1.5000 1.7500 0.5000", "R 1.5000 1.7500 0.2000", "F 1.5000 1.7500 -0.1000",
             "R 1.5000 1.7500 0.5000"}}}},
      // Millimetres on the inch machine: X 2, Z -0.25, R 0.1, Q 0.1 in; 0.01 in back.
      {"G21 program on the inch machine", "G21 G0 X25.4 Y25.4 Z12.7\nG83 X50.8 Z-6.35 R2.54 Q2.54 F254\n",
       {{2, {"R 2.0000 1.0000 0.5000", "R 2.0000 1.0000 0.1000", "F 2.0000 1.0000 0.0000",
             "R 2.0000 1.0000 0.1000", "R 2.0000 1.0000 0.0100", "F 2.0000 1.0000 -0.1000",
             "R 2.0000 1.0000 0.1000", "R 2.0000 1.0000 -0.0900", "F 2.0000 1.0000 -0.2000",
             "R 2.0000 1.0000 0.1000", "R 2.0000 1.0000 -0.1900", "F 2.0000 1.0000 -0.2500",
             "R 2.0000 1.0000 0.5000"}}}},
      // The same on the mm machine: 0.254 mm back.
      {"G21 program on the mm machine", "G21 G0 X25.4 Y25.4 Z12.7\nG83 X50.8 Z-6.35 R2.54 Q2.54 F254\n",
       {{2, {"R 50.8000 25.4000 12.7000", "R 50.8000 25.4000 2.5400", "F 50.8000 25.4000 0.0000",
             "R 50.8000 25.4000 2.5400", "R 50.8000 25.4000 0.2540", "F 50.8000 25.4000 -2.5400",
             "R 50.8000 25.4000 2.5400", "R 50.8000 25.4000 -2.2860", "F 50.8000 25.4000 -5.0800",
             "R 50.8000 25.4000 2.5400", "R 50.8000 25.4000 -4.8260", "F 50.8000 25.4000 -6.3500",
             "R 50.8000 25.4000 12.7000"}}},
       true},
      {"G20 program on the mm machine", "G20 G0 X1 Y1 Z0.5\nG99 G81 Z-0.1 R0.1 F10\n",
       {{2, {"R 25.4000 25.4000 2.5400", "F 25.4000 25.4000 -2.5400", "R 25.4000 25.4000 2.5400"}}},
       true},
      // A refused block ends the cycle: coordinates alone move nothing after it.
      {"after a refused block", "G0 X1 Y1 Z0.5\nG81 Z-0.1 R0.1 F10\nG1 X1 F\nX2\n", {{3, {}}, {4, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseMachine(c.mmMachine);
    Outcome o = Check(c.program);
    for (const auto& [line, moves] : c.lines) EXPECT_EQ(MovesOfLine(o.json, line), moves) << "line " << line;
  }
}

// Refused on the line, by name or with what is wrong; nothing of the line moves.
TEST_F(CyclePrograms, RefusalsOnTheLine) {
  struct Case {
    const char* program;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"G0 Z0.1\nG81 X1 Y1 Z-0.1 R0.2 F10\n", 2, "Canned cycle G81: R above the initial level (the Z the cycle began at)"},
      {"G0 Z0.5\nG81 X1 Y1 Z-0.1 R0.2 F10\nG91 X1 R0.1\n", 3,
       "Canned cycle G81: R above the initial level (the Z the cycle began at)"},
      {"G0 Z0.5\nG81 X1 Y1 Z0.3 R0.2 F10\n", 2, "Canned cycle G81: Z (the bottom of the hole) above R"},
      {"G0 Z0.5\nG83 X1 Y1 Z-0.1 R0.2 F10\n", 2, "Canned cycle G83 without Q (the depth of each peck)"},
      {"G0 Z0.5\nG81 X1 Y1 Z-0.1 R0.2 Q0.1 F10\nG80\nG73 X1 Y1 Z-0.1 R0.2\n", 4,
       "Canned cycle G73 without Q (the depth of each peck)"},  // G80 forgets Q
      {"G0 Z0.5\nG73 X1 Y1 Z-0.1 R0.2 Q-0.1 F10\n", 2, "Canned cycle G73: Q (the depth of each peck) must be more than 0"},
      {"G0 Z0.5\nG83 X1 Y1 Z-3 R0.2 Q0.0001 F10\n", 2,
       "Canned cycle G83: more than 10000 feeds in one line (Q too small, or L too large)"},
      {"G0 Z0.5\nG91 G73 X0.001 Z-0.2 R-0.1 Q0.1 L5001 F10\n", 2,  // two pecks a hole
       "Canned cycle G73: more than 10000 feeds in one line (Q too small, or L too large)"},
      {"G0 Z0.5\nG81 X1 Y1 Z-0.1 R0.2\n", 2, "No feedrate specified"},
      {"G0 Z0.5\nG81 X1 Y1 R0.2 F10\n", 2, "Canned cycle G81 without Z (the bottom of the hole)"},
      {"G0 Z0.5\nG82 X1 Y1 Z-0.1 F10 P1\n", 2, "Canned cycle G82 without R (the level the feed begins at)"},
      {"G0 Z0.5\nG81 X1 Y1 Z-0.1 R0.1 L0 F10\n", 2,
       "Canned cycle G81: L (how many times) must be a whole number from 1 to 9999"},
      {"G0 Z0.5\nG91 G81 X1 Z-0.1 R-0.1 L2.5 F10\n", 2,
       "Canned cycle G81: L (how many times) must be a whole number from 1 to 9999"},
      {"G0 Z0.5\nG1 G81 X1 Y1 Z-0.1 R0.1 F10\n", 2, R"(Not supported here: "G81" with G0, G1, G2 or G3 in the same line)"},
      {"G0 Z0.5\nG28 G81 X1 Y1 Z-0.1 R0.1 F10\n", 2, R"(Not supported here: "G28" with a canned cycle in the same line)"},
      {"G0 Z0.5\nG81 X1 Y1 Z-0.1 R0.1 F10\nG53 X2\n", 3, R"(Not supported here: "G53" in a canned cycle)"},
      {"G0 Z0.5\nG18 G81 X1 Y1 Z-0.1 R0.1 F10\n", 2, "Canned cycle G81 outside the XY plane: it drills along Z only (G17)"},
      {"G0 Z0.5\nG81 X1 Y1 Z-0.1 I0.1 F10\n", 2, "Canned cycle G81: I, J and K have no meaning in it"},
      {"G84 X1 Y1 Z-0.1 R0.1 F10\n", 1, R"(Not supported here: "G84" (tapping cycle))"},
      {"G74 X1 Y1 Z-0.1 R0.1 F10\n", 1, R"(Not supported here: "G74" (left-hand tapping cycle))"},
      {"G85 X1 Y1 Z-0.1 R0.1 F10\n", 1, R"(Not supported here: "G85" (boring cycle, feed out))"},
      {"G86 X1 Y1 Z-0.1 R0.1 F10\n", 1, R"(Not supported here: "G86" (boring cycle, spindle stop, rapid out))"},
      {"G87 X1 Y1 Z-0.1 R0.1 F10\n", 1, R"(Not supported here: "G87" (back boring cycle))"},
      {"G88 X1 Y1 Z-0.1 R0.1 F10\n", 1, R"(Not supported here: "G88" (boring cycle, spindle stop, manual out))"},
      {"G89 X1 Y1 Z-0.1 R0.1 F10 P1\n", 1, R"(Not supported here: "G89" (boring cycle, dwell, feed out))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Outcome o = Check(c.program);
    EXPECT_EQ(o.json["result"].toString(), "error");
    EXPECT_EQ(o.json["line"].toInt(), c.line);
    EXPECT_EQ(Messages(o.json), std::to_string(c.line) + ": " + c.message + "\n");
    EXPECT_TRUE(MovesOfLine(o.json, c.line).empty());
  }
}

// A run of a cycle takes the time of its moves written out, reaches the same places and
// counts the same rapids, segments and paths.
TEST_F(CyclePrograms, RunsAsItsMovesWrittenOut) {
  const std::string cycle = "G0 X1 Y1 Z0.3\nG99 G83 Z-0.2 R0.1 Q0.15 F12\nG98 G82 X2 P1\nM30\n";
  const std::string written =
      "G0 X1 Y1 Z0.3\nG0 Z0.1\nG1 Z-0.05 F12\nG0 Z0.1\nG0 Z-0.04\nG1 Z-0.2\nG0 Z0.1\n"
      "G0 X2\nG1 Z-0.2\nG4 P1\nG0 Z0.3\nM30\n";
  Write("cycle.nc", cycle);
  Write("written.nc", written);
  const Outcome a = Run("--origin 1,1,-2", "cycle.nc"), b = Run("--origin 1,1,-2", "written.nc");
  EXPECT_EQ(a.json["result"].toString(), "completed") << Messages(a.json);
  EXPECT_EQ(b.json["result"].toString(), "completed") << Messages(b.json);
  EXPECT_NEAR(a.json["time_s"].toDouble(), b.json["time_s"].toDouble(), 0.02);
  EXPECT_GT(a.json["time_s"].toDouble(), 8.0);  // the moves and the second's dwell
  for (const char* key : {"paths", "segments", "rapids"}) EXPECT_EQ(a.json[key].toInt(), b.json[key].toInt()) << key;
  for (const char* key : {"min", "max"}) {
    EXPECT_EQ(a.json["extents"][key].toArray(), b.json["extents"][key].toArray()) << key;
  }
  EXPECT_EQ(a.json["final"]["machine"].toArray(), b.json["final"]["machine"].toArray());
  EXPECT_EQ(a.json["underruns"].toInt(), 0);
}

// A travel-limit stop while a line's block is under way (handed back between its moves)
// names that line, not the one before it.
TEST_F(CyclePrograms, StopsNameTheLineUnderWay) {
  struct Case {
    const char* what;
    const char* program;
  };
  const Case cases[] = {
      {"a hole past Z's limit", "G0 X1 Y1 Z0.3\nG81 Z-3 R0.1 F60\nX2\nM30\n"},  // machine Z -5 is past -4
      {"G28 through a point past X's limit", "G0 X1 Y1 Z0\nG28 X12 Y1\nM30\n"},    // machine X 13 is past 12
  };
  for (const Case& c : cases) {
    Write("stop.nc", c.program);
    const Outcome o = Run("--origin 1,1,-2", "stop.nc");
    EXPECT_EQ(o.json["result"].toString(), "limit") << c.what;
    EXPECT_EQ(o.json["line"].toInt(), 2) << c.what;
    EXPECT_EQ(Messages(o.json), "2: Programmed move exceeds the range of motion\n") << c.what;
  }
}

// Drilling programs in two common styles, each run through and checked on an inch and a
// mm machine: every hole drilled to its bottom straight down, nothing fed sideways.
TEST_F(CyclePrograms, DrillingProgramsRunOnAnInchAndAMmMachine) {
  struct Expect {
    const char* file;
    double toMachine[2];       // program unit to the inch and the mm machine's unit
    std::string messages;
    std::map<std::pair<double, double>, double> holes;  // X, Y: bottom (program unit)
  };
  const Expect programs[] = {
      {"pcb_drill_inch.ngc", {1.0, 25.4},
       "11: Change tool to T1\n12: Turn on spindle at 10000 rpm\n22: Change tool to T2\n"
       "Turn on spindle at 10000 rpm\n28: Turn off spindle\n",
       {{{0.5, 0.5}, -0.067}, {{0.6, 0.5}, -0.067}, {{0.7, 0.5}, -0.067}, {{0.7, 0.8}, -0.067},
        {{1.2, 0.4}, -0.067}, {{1.5, 1.5}, -0.07}, {{1.9, 1.5}, -0.07}}},
      {"fusion_drill.nc", {1 / 25.4, 1.0},
       "8: Change tool to T2\n9: Turn on spindle at 3000 rpm\n11: Turn on flood coolant\n"
       "26: Turn off spindle\nTurn off coolant\n",
       {{{10, 10}, -12}, {{30, 10}, -12}, {{30, 30}, -12}, {{50, 10}, -5}, {{60, 10}, -5}, {{70, 40}, -8},
        {{80, 40}, -8}}},
  };
  for (int mm = 0; mm < 2; ++mm) {
    UseMachine(mm == 1);
    const char* origin = mm ? "--origin 25,25,-50" : "--origin 1,1,-2";
    for (const Expect& e : programs) {
      const std::string what = std::string(e.file) + (mm ? " on the mm machine" : " on the inch machine");
      const double k = e.toMachine[mm];
      const std::string path = std::string(TANDO_PROGRAMS_DIR) + "/" + e.file;
      Outcome run = Run(origin, path);
      EXPECT_EQ(run.exitCode, 0) << what;
      EXPECT_EQ(run.json["result"].toString(), "completed") << what << "\n" << Messages(run.json);
      EXPECT_EQ(Messages(run.json), e.messages) << what;
      EXPECT_TRUE(run.json["limits_ok"].toBool()) << what;
      EXPECT_EQ(run.json["underruns"].toInt(), 0) << what;

      Outcome check = Run("--check --path " + std::string(origin), path);
      EXPECT_EQ(check.json["result"].toString(), "checked") << what << "\n" << Messages(check.json);
      // The report's coordinates have five or six digits: holes told apart to 0.01.
      std::map<std::pair<double, double>, double> deepest;
      for (const QJsonValue& value : check.json["path"].toArray()) {
        const QJsonArray piece = value.toArray();
        if (piece[1].toInt() != 0) continue;
        const Point a = PointAt(piece, 0), b = PointAt(piece, (piece.size() - 2) / 3 - 1);
        if (Near(a, b)) continue;  // a feed word alone
        EXPECT_TRUE(std::fabs(a[0] - b[0]) < 1e-6 && std::fabs(a[1] - b[1]) < 1e-6)
            << what << ": a feed sideways on line " << piece[0].toInt();
        const std::pair<double, double> hole{std::round(b[0] / k * 100) / 100, std::round(b[1] / k * 100) / 100};
        const double z = b[2] / k;
        if (!deepest.count(hole) || z < deepest[hole]) deepest[hole] = z;
      }
      ASSERT_EQ(deepest.size(), e.holes.size()) << what;
      for (const auto& [hole, bottom] : e.holes) {
        ASSERT_TRUE(deepest.count(hole)) << what << ": no hole at " << hole.first << ", " << hole.second;
        EXPECT_NEAR(deepest[hole], bottom, 2e-3) << what << ": hole at " << hole.first << ", " << hole.second;
      }
    }
  }
}

}  // namespace
