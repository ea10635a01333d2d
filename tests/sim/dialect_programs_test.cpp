// The G-code dialect end to end through tando-sim on the simulated machine: small programs
// per construct with the path they program or the message and line that refuses them, and
// programs in the styles of common CAM posts (written here) run on an inch and a mm machine.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/sim/program_folder.h"

namespace {

using namespace program_folder;
using DialectPrograms = ProgramFolder;

// Each construct in a small program, checked on the inch machine (homed, origin 0): the
// points its line programs in program coordinates, inches. The machine starts at the
// position homing leaves it: (11.9, 8.9, 0.4).
TEST_F(DialectPrograms, ConstructsProgramTheirPaths) {
  struct Case {
    const char* what;
    std::string program;
    int line;
    std::vector<Point> points;  // the line's start, the points between, its end
  };
  const Case cases[] = {
      {"mm converted", "G21\nG0 X25.4 Y50.8 Z-12.7\n", 2, {{11.9, 8.9, 0.4}, {1, 2, -0.5}}},
      {"inch as the machine", "G20 G0 X1 Y2\n", 1, {{11.9, 8.9, 0.4}, {1, 2, 0.4}}},
      {"incremental", "G0 X1 Y1 Z0\nG91 G0 X0.5\nX0.5 Y-1\n", 3, {{1.5, 1, 0}, {2, 0, 0}}},
      {"incremental mm", "G0 X1 Y1 Z0\nG21 G91 G1 X12.7 F100\n", 2, {{1, 1, 0}, {1.5, 1, 0}}},
      {"absolute again", "G0 X1 Y1 Z0\nG91 X1\nG90 X1\n", 3, {{2, 1, 0}, {1, 1, 0}}},
      {"absolute arc centre", "G0 X1 Y0 Z0\nG90.1 G3 X0 Y1 I0 J0 F10\n", 2,
       {{1, 0, 0}, {0.996195, 0.0871557, 0}}},  // the first chord of a quarter circle about 0, 0
      {"machine coordinates", "G53 G0 Z-1\n", 1, {{11.9, 8.9, 0.4}, {11.9, 8.9, -1}}},
      {"home on Z", "G0 X1 Y1 Z-2\nG28 G91 Z0.\n", 2, {{1, 1, -2}, {1, 1, 0.4}}},
      {"home through a point", "G0 X1 Y1 Z-2\nG28 X2 Z-1\n", 2, {{1, 1, -2}, {2, 1, -1}, {11.9, 1, 0.4}}},
      {"home on every axis", "G0 X1 Y1 Z-2\nG28\n", 2, {{1, 1, -2}, {11.9, 8.9, 0.4}}},
      {"work offset G54", "G54 G0 X1 Y1 Z0\n", 1, {{11.9, 8.9, 0.4}, {1, 1, 0}}},
      {"comments after ;", "; start\nG0 X1 Y1 Z0 ; Z2 is a comment\n", 2, {{11.9, 8.9, 0.4}, {1, 1, 0}}},
      {"lower case", "g0 x1 y1 z0\n", 1, {{11.9, 8.9, 0.4}, {1, 1, 0}}},
      {"line numbers, % and O", "%\nO1000\nN10 G0 X1 Y1 Z0\n%\n", 3, {{11.9, 8.9, 0.4}, {1, 1, 0}}},
  };
  for (const Case& c : cases) {
    Outcome o = Check(c.program);
    EXPECT_EQ(o.json["result"].toString(), "checked") << c.what << "\n" << Messages(o.json);
    std::vector<Point> got = PointsOfLine(o.json, c.line);
    ASSERT_GE(got.size(), c.points.size()) << c.what;
    // The start, then the points given (for arcs the first chord only), the end last.
    for (size_t i = 0; i + 1 < c.points.size(); ++i) {
      EXPECT_TRUE(Near(got[i], c.points[i])) << c.what << ": point " << i << " " << Text(got[i]);
    }
    if (c.points.size() > 2 || got.size() == c.points.size()) {
      EXPECT_TRUE(Near(got.back(), c.points.back())) << c.what << ": end " << Text(got.back());
    }
  }
}

// What is not carried out is refused on its line, by name; the check goes on after it.
TEST_F(DialectPrograms, RefusalsNameTheConstructOnItsLine) {
  struct Case {
    std::string program;
    int line;
    const char* message;
    const char* options = "";
  };
  const Case cases[] = {
      {"G0 X1\nG41 D1 X2\n", 2, R"(Not supported here: "G41" (cutter compensation))"},
      {"G93\n", 1, R"(Not supported here: "G93" (inverse-time feed))"},
      {"G10 L2 P1 X0\n", 1, R"(Not supported here: "G10" (offsets and tool data written by the program))"},
      {"G92 X0 Y0\n", 1, R"(Not supported here: "G92" (coordinate system offsets))"},
      {"G28.1\n", 1, R"(Not supported here: "G28.1" (storing the home position))"},
      {"G30 G91 Z0\n", 1, R"(Not supported here: "G30" (a second home position))"},
      {"G56\n", 1, R"(Not supported here: "G56" (the console has one work offset: G54, its origin))"},
      {"#1 = 2\n", 1, R"(Not supported here: "#1" (parameters))"},
      {"G0 Z[1 + 2]\n", 1, R"(Not supported here: "Z[1 + 2]" (expressions))"},
      {"o100 sub\n", 1, R"(Not supported here: "o100 sub" (subprograms, loops and conditions))"},
      {"M98 P100\n", 1, R"(Not supported here: "M98" (subprograms, loops and conditions))"},
      {"G0 X1 A90\n", 1, R"(Not supported here: "A90" (there is no A axis))"},
      {"G01.5 X1\n", 1, R"(Not supported here: "G01.5")"},
      {"G43\n", 1, "Invalid tool length offset"},
      {"G28\n", 1, R"(Machine not homed: "G28" has no home position to go to)", "--no-home"},
  };
  for (const Case& c : cases) {
    Outcome o = Check(c.program, c.options);
    EXPECT_EQ(o.json["result"].toString(), "error") << c.program;
    EXPECT_EQ(o.json["line"].toInt(), c.line) << c.program;
    EXPECT_EQ(Messages(o.json), std::to_string(c.line) + ": " + c.message + "\n") << c.program;
  }
}

// Programs in the styles of common CAM posts, each run through on an inch and a mm machine.
TEST_F(DialectPrograms, CamStyleProgramsRunOnAnInchAndAMmMachine) {
  struct Expect {
    const char* file;
    bool inMm;                 // the program's unit
    std::string messages;      // line: text, as the run shows them
    Point feedMin, feedMax;    // the feed moves' extent, program coordinates in the program's unit
    bool endsHomeXY, endsHomeZ;  // the last moves went home (G28) on those axes
    Point endProgram;          // else the final program position, in the program's unit
    bool endZMachine0;         // G53 Z0 last: machine Z 0
  };
  const Expect programs[] = {
      {"fusion_grbl.nc", true,
       "9: Change tool to T1\n10: Turn on spindle at 12000 rpm\n22: Turn off spindle\n",
       {-2, -2, -1}, {20, 20, 5}, true, true, {}, false},
      {"mach3_pocket.tap", false,
       "4: Change tool to T1\n6: Turn on spindle at 10000 rpm\nTurn on flood coolant\n"
       "16: Turn off spindle\nTurn off coolant\n",
       {0.5, 0.5, -0.05}, {2, 1.5, 0.1}, false, true, {0.5, 0.5, 0}, false},
      {"pcb2gcode_mm.ngc", true,
       "14: Turn off spindle\n16: Change tool to T1\n18: Turn on spindle at 10000 rpm\n31: Turn off spindle\n"
       "33: Turn off coolant\n",
       {5, 5, -0.05}, {10, 10, 1}, false, false, {5, 5, 2}, false},
      {"grbl_comments.nc", true, "4: Turn on spindle at 8000 rpm\n14: Turn off spindle\n",
       {0, 0, -0.5}, {30, 30, 5}, false, false, {0, 0, 0}, true},
  };
  for (bool mmMachine : {false, true}) {
    UseMachine(mmMachine);
    const double perInch = mmMachine ? 25.4 : 1.0;  // machine units in an inch
    const char* origin = mmMachine ? "--origin 25,25,-50" : "--origin 1,1,-2";
    const double originMachine[3] = {mmMachine ? 25.0 : 1.0, mmMachine ? 25.0 : 1.0, mmMachine ? -50.0 : -2.0};
    const Point home = {12 * perInch - 0.1, 9 * perInch - 0.1, 0.5 * perInch - 0.1};
    for (const Expect& e : programs) {
      const std::string what = std::string(e.file) + (mmMachine ? " on the mm machine" : " on the inch machine");
      const double scale = (e.inMm ? 1 / 25.4 : 1.0) * perInch;  // program unit to machine unit
      const std::string path = std::string(TANDO_PROGRAMS_DIR) + "/" + e.file;

      Outcome run = Run(origin, path);
      EXPECT_EQ(run.exitCode, 0) << what;
      EXPECT_EQ(run.json["result"].toString(), "completed") << what << "\n" << Messages(run.json);
      EXPECT_EQ(Messages(run.json), e.messages) << what;
      EXPECT_EQ(run.json["limits_ok"].toBool(), true) << what;
      EXPECT_EQ(run.json["units"].toObject()["machine"].toString(), mmMachine ? "mm" : "inch") << what;
      EXPECT_EQ(run.json["units"].toObject()["program"].toString(), e.inMm ? "mm" : "inch") << what;
      EXPECT_TRUE(run.json["warnings"].toArray().isEmpty()) << what;
      QJsonArray final = run.json["final"].toObject()["machine"].toArray();
      for (int axis = 0; axis < 3; ++axis) {
        double want = originMachine[axis] + e.endProgram[axis] * scale;
        if (axis < 2 ? e.endsHomeXY : e.endsHomeZ) want = home[axis];
        if (axis == 2 && e.endZMachine0) want = 0;
        EXPECT_NEAR(final[axis].toDouble(), want, 0.001 * perInch) << what << " axis " << axis;
      }

      // The feed moves where the program puts them, in the machine's unit.
      Outcome check = Run("--check --path " + std::string(origin), path);
      EXPECT_EQ(check.json["result"].toString(), "checked") << what;
      Point low = {1e9, 1e9, 1e9}, high = {-1e9, -1e9, -1e9};
      for (const QJsonValue& piece : check.json["path"].toArray()) {
        QJsonArray a = piece.toArray();
        if (a[1].toInt() != 0 || a.size() < 8) continue;
        Point first = {a[2].toDouble(), a[3].toDouble(), a[4].toDouble()};
        Point last = {a[a.size() - 3].toDouble(), a[a.size() - 2].toDouble(), a[a.size() - 1].toDouble()};
        if (a.size() == 8 && Near(first, last)) continue;  // a feed word alone: no move
        for (qsizetype i = 2; i + 2 < a.size(); i += 3) {
          for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], a[i + axis].toDouble());
            high[axis] = std::max(high[axis], a[i + axis].toDouble());
          }
        }
      }
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(low[axis], e.feedMin[axis] * scale, 1e-4 * perInch) << what << " axis " << axis;
        EXPECT_NEAR(high[axis], e.feedMax[axis] * scale, 1e-4 * perInch) << what << " axis " << axis;
      }
    }
  }
}

}  // namespace
