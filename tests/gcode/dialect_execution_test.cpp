// The dialect as blocks execute: units, distance modes, machine coordinates, the return
// home, the tool length offset without H and the refusals that only execution can make,
// against the simulated machine with the planner's exports recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gcode/interpreter.h"
#include "tests/gcode/planner_fake.h"
#include "tests/gcode/sim_session.h"

namespace {

using Calls = std::vector<std::string>;

class Dialect : public SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    gPlanner.Reset();
    session->interp.feedPerSecond = 0.5f;
  }
  // Runs the blocks in order, each alone (contouring off) on a machine whose moves end
  // at once; the last block's result.
  int Run(std::initializer_list<const char*> blocks) {
    int result = 0;
    for (const char* block : blocks) {
      session->run.motionState = 0;
      result = ExecuteBlock(*session, block, 0);
      if (result < -1) break;
    }
    return result;
  }
  void ExpectTarget(float x, float y, float z, const std::string& what) {
    EXPECT_FLOAT_EQ(interp().target[0], x) << what;
    EXPECT_FLOAT_EQ(interp().target[1], y) << what;
    EXPECT_FLOAT_EQ(interp().target[2], z) << what;
  }
  InterpreterState& interp() { return session->interp; }
};

// Coordinates, arc data and feeds are converted to the machine's unit when the block runs;
// without "units:" in the machine file nothing is converted.
TEST_F(Dialect, UnitsConvertWhenABlockRuns) {
  OpenMachine(true);
  struct Case {
    LengthUnit machine;
    std::vector<const char*> blocks;
    float x, y, z;          // target afterwards
    float feedPerSecond;
    const char* lastCall;   // the last planner call
  };
  const Case cases[] = {
      {kUnitInch, {"G21 G1 X25.4 Y-12.7 Z2.54 F254"}, 1, -0.5f, 0.1f, 254 / 25.4f / 60, "InitPath"},
      {kUnitInch, {"G21", "G1 X50.8 F25.4"}, 2, 0, 0, 1 / 60.0f, "InitPath"},   // modal
      {kUnitInch, {"G1 X1 F6"}, 1, 0, 0, 0.1f, "InitPath"},                     // the machine's unit
      {kUnitInch, {"G20 G1 X1 F6"}, 1, 0, 0, 0.1f, "InitPath"},
      {kUnitMm, {"G20 G1 X1 Y0.5 F10"}, 25.4f, 12.7f, 0, 254 / 60.0f, "InitPath"},
      {kUnitMm, {"G21 G1 X1 F60"}, 1, 0, 0, 1, "InitPath"},
      {kUnitUnnamed, {"G21 G1 X25.4 F60"}, 25.4f, 0, 0, 1, "InitPath"},       // nothing converted
      {kUnitUnnamed, {"G20 G1 X1 F60"}, 1, 0, 0, 1, "InitPath"},
      // I, J, K and the end point alike; the plane's normal is no length.
      {kUnitInch, {"G21 G3 X25.4 Y25.4 I0 J25.4 F60"}, 1, 1, 0, 1 / 25.4f, "AddArcSeg 1 1 0 0 1 0 0 0 1"},
      {kUnitMm, {"G20 G2 X1 Y0 I0.5 J0 F1"}, 25.4f, 0, 0, 25.4f / 60, "AddArcSeg 25.4 0 0 12.7 0 0 -0 -0 -1"},
      {kUnitInch, {"G21 G2 X25.4 Y0 R12.7 F60"}, 1, 0, 0, 1 / 25.4f, "AddArcSeg 1 0 0 0.5 0 0 -0 -0 -1"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.blocks.back()) + " on unit " + std::to_string(c.machine);
    session->config.units = c.machine;
    session->config.maxPathFeed = 1000.0f;
    interp().ResetProgramModes();
    interp().target[0] = interp().target[1] = interp().target[2] = 0.0f;
    gPlanner.Reset();
    int result = 0;
    for (const char* block : c.blocks) result = Run({block});
    EXPECT_EQ(result, 0) << what;
    ExpectTarget(c.x, c.y, c.z, what);
    EXPECT_FLOAT_EQ(interp().feedPerSecond, c.feedPerSecond) << what;
    Calls calls = gPlanner.Take();
    ASSERT_GE(calls.size(), 2u) << what;
    EXPECT_EQ(calls[calls.size() - (std::string(c.lastCall) == "InitPath" ? 1 : 2)], c.lastCall) << what;
  }
}

// A rapid's counts and a tool length stay in the machine's unit; only the words convert.
TEST_F(Dialect, RapidInMillimetresOnAnInchMachine) {
  OpenMachine(false);
  session->config.units = kUnitInch;
  session->tools.length[0] = 0.5f;
  EXPECT_EQ(Run({"G21 G0 X25.4 Y-50.8 Z12.7"}), 0);
  // Z: (0.5 in + 0.5 in tool) x 2000 counts per inch.
  EXPECT_EQ(TakeMoves(), (Calls{"ServoLoadTraj 1 147 2000 134218 0 0", "ServoLoadTraj 2 147 -4000 134218 0 0",
                                "ServoLoadTraj 3 147 2000 67109 0 0"}));
}

TEST_F(Dialect, DistanceModes) {
  OpenMachine(true);
  session->config.units = kUnitInch;
  interp().target[0] = 1;
  interp().target[1] = 2;
  interp().target[2] = 3;
  EXPECT_EQ(Run({"G91 G1 X0.5 F60"}), 0);
  ExpectTarget(1.5f, 2, 3, "G91 X0.5");
  EXPECT_EQ(Run({"X0.5 Z-1"}), 0);  // modal
  ExpectTarget(2, 2, 2, "X0.5 Z-1");
  EXPECT_EQ(Run({"G21 Y25.4"}), 0);  // incremental in the program's unit
  ExpectTarget(2, 3, 2, "G21 Y25.4");
  EXPECT_EQ(Run({"G20 G90 X0.5"}), 0);
  ExpectTarget(0.5f, 3, 2, "G90 X0.5");
  EXPECT_EQ(Run({"G91 G0 X1 Y1", "G90"}), 0);  // a rapid too
  ExpectTarget(1.5f, 4, 2, "G91 G0 X1 Y1");

  // A program's modes as at its start: absolute, the machine's unit.
  Run({"G91 G21"});
  interp().ResetProgramModes();
  EXPECT_EQ(Run({"G1 X1"}), 0);
  ExpectTarget(1, 4, 2, "after the reset");
}

// I, J, K are offsets from the start point (G91.1) unless G90.1 makes them the centre.
TEST_F(Dialect, ArcCentreModes) {
  OpenMachine(true);
  interp().target[0] = 1;
  struct Case {
    const char* block;
    const char* arc;
  };
  const Case cases[] = {
      {"G91.1 G3 X2 Y0 I0.5", "AddArcSeg 2 0 0 1.5 0 0 0 0 1"},
      {"G90.1 G3 X2 Y0 I1.5 J0", "AddArcSeg 2 0 0 1.5 0 0 0 0 1"},
      {"G3 X2 Y0 I1.5", "AddArcSeg 2 0 0 1.5 0 0 0 0 1"},   // G90.1 stays
      {"G90.1 G91 G3 X1 Y0 I1.5", "AddArcSeg 2 0 0 1.5 0 0 0 0 1"},  // centres stay absolute in G91
      {"G91.1 G90 G3 X2 Y0 I0.5", "AddArcSeg 2 0 0 1.5 0 0 0 0 1"},
  };
  for (const Case& c : cases) {
    interp().target[0] = 1;
    interp().target[1] = interp().target[2] = 0;
    gPlanner.Reset();
    EXPECT_EQ(Run({c.block}), 0) << c.block;
    Calls calls = gPlanner.Take();
    ASSERT_EQ(calls.size(), 3u) << c.block;
    EXPECT_EQ(calls[1], c.arc) << c.block;
  }
}

// G53: this block's X, Y, Z are machine coordinates (origin 0, no tool length), whatever the
// distance mode; axes without a word stay. Only G0 and G1 move so.
TEST_F(Dialect, MachineCoordinates) {
  OpenMachine(false);
  session->origin[0] = 0.25f;
  session->origin[2] = -1.0f;
  session->tools.length[0] = 0.5f;
  interp().target[0] = 2;
  interp().target[1] = 1;
  EXPECT_EQ(Run({"G53 G0 Z0"}), 0);
  ExpectTarget(2, 1, 0.5f, "G53 G0 Z0");
  EXPECT_EQ(TakeMoves(), (Calls{"ServoLoadTraj 1 147 4500 134218 0 0", "ServoLoadTraj 2 147 2000 134218 0 0",
                                "ServoLoadTraj 3 147 0 67109 0 0"}));
  EXPECT_EQ(Run({"G91 G53 G0 X1", "G90"}), 0);
  ExpectTarget(0.75f, 1, 0.5f, "G91 G53 X1");
  EXPECT_EQ(Run({"X2"}), 0);  // the next block is in program coordinates again
  ExpectTarget(2, 1, 0.5f, "X2");
  EXPECT_EQ(Run({"G53 G1 X0.25 F60"}), 0);
  ExpectTarget(0, 1, 0.5f, "G53 G1");

  const char* refused[] = {"G53 G2 X1 Y1 I1", "G53 X1"};
  interp().ForgetMotionMode();
  for (const char* block : refused) {
    EXPECT_EQ(Run({block}), -6) << block;
    EXPECT_STREQ(interp().refusal,
                 "Not supported here: \"G53\" without G0 or G1 (only straight moves go to machine coordinates)");
  }
  EXPECT_EQ(Run({"G53"}), 0);  // no axis: nothing to do
}

class ReturnHome : public Dialect {
 protected:
  void SetUp() override {
    Dialect::SetUp();
    session->homePosition[0] = 11.9f;
    session->homePosition[1] = 8.9f;
    session->homePosition[2] = 0.4f;
    session->origin[0] = 1;
    session->origin[1] = 1;
    session->origin[2] = -2;
    session->run.homed = 1;
    OpenMachine(true);
  }
};

// G28 names the axes to send home (all when none) and a point to pass through on the way;
// with G91 that point is relative, so "G28 G91 Z0." goes straight up.
TEST_F(ReturnHome, GoesHomeOnTheNamedAxes) {
  struct Case {
    const char* block;
    float x, y, z;  // program coordinates of the end
  };
  const Case cases[] = {
      {"G28", 10.9f, 7.9f, 2.4f},
      {"G28 G91 Z0.", 1, 2, 2.4f},
      {"G28 G91 X0 Y0", 10.9f, 7.9f, 3},
      {"G0 G28 G91 Z0", 1, 2, 2.4f},
      {"G28 Z3", 1, 2, 2.4f},  // through where Z already is
  };
  for (const Case& c : cases) {
    interp().ResetProgramModes();
    interp().target[0] = 1;
    interp().target[1] = 2;
    interp().target[2] = 3;
    TakeMoves();
    EXPECT_EQ(Run({c.block}), 0) << c.block;
    ExpectTarget(c.x, c.y, c.z, c.block);
    EXPECT_EQ(interp().homeViaUsed, 0) << c.block;
    EXPECT_EQ(TakeMoves().size(), 3u) << c.block;  // one rapid
  }
  // Z home is machine 0.4: (0.4 + 2 - 2) with tool length 0.
  EXPECT_EQ(session->run.motionState, 3);
}

TEST_F(ReturnHome, PassesThroughTheNamedPointFirst) {
  interp().target[0] = 1;
  interp().target[1] = 2;
  interp().target[2] = 3;
  session->run.motionState = 0;
  EXPECT_EQ(ExecuteBlock(*session, "G28 Z5 X1", 0), -1);  // the first leg, handed back
  ExpectTarget(1, 2, 3, "handed back");
  EXPECT_EQ(TakeMoves(), (Calls{"ServoLoadTraj 1 147 4000 134218 0 0", "ServoLoadTraj 2 147 6000 134218 0 0",
                                "ServoLoadTraj 3 147 6000 67109 0 0"}));
  session->run.motionState = 0;
  EXPECT_EQ(ExecuteBlock(*session, "G28 Z5 X1", 0), 0);  // from there on home
  ExpectTarget(10.9f, 2, 2.4f, "home");
  EXPECT_EQ(interp().homeViaUsed, 1);
  EXPECT_FLOAT_EQ(interp().homeVia[2], 5);
  EXPECT_EQ(TakeMoves(), (Calls{"ServoLoadTraj 1 147 23800 134218 0 0", "ServoLoadTraj 2 147 6000 134218 0 0",
                                "ServoLoadTraj 3 147 800 67109 0 0"}));

  // Started again where the first leg ended (Step, or Start after a stop): with G91 the
  // point named lies further on, but the machine stands where the first leg went.
  interp().target[2] = 3;
  session->run.motionState = 0;
  EXPECT_EQ(ExecuteBlock(*session, "G28 G91 Z2", 0), -1);
  interp().target[2] = 5;  // as Step reads the machine into the interpreter
  session->run.motionState = 0;
  EXPECT_EQ(ExecuteBlock(*session, "G28 G91 Z2", 0), 0);
  EXPECT_FLOAT_EQ(interp().target[2], 2.4f);
}

TEST_F(ReturnHome, KeepsTheMotionModeAndRefusesWhatItCannotDo) {
  interp().ForgetMotionMode();
  EXPECT_EQ(Run({"G1 X0 F60", "G28 G91 Z0", "G90 X2"}), 0);
  EXPECT_EQ(interp().motionMode, 1);  // the G1 before G28 still holds

  EXPECT_EQ(Run({"G1 G28 Z0"}), -6);
  EXPECT_STREQ(interp().refusal, "Not supported here: \"G28\" with G1, G2 or G3 in the same line");
  session->run.homed = 0;
  TakeMoves();
  EXPECT_EQ(Run({"G28"}), -6);
  EXPECT_STREQ(interp().refusal, "Machine not homed: \"G28\" has no home position to go to");
  EXPECT_TRUE(TakeMoves().empty());
}

// G43 without H takes the tool of the last T word; no valid entry is refused by name.
TEST_F(Dialect, ToolLengthOffsetWithoutH) {
  OpenMachine(false);
  session->tools.length[1] = 1.5f;
  interp().toolWord = 0;
  EXPECT_EQ(Run({"G43"}), -6);
  EXPECT_STREQ(interp().refusal, "Invalid tool length offset");
  EXPECT_EQ(Run({"T2 M6", "G43 Z1"}), 0);
  EXPECT_EQ(interp().toolOffset, 1);
  EXPECT_EQ(Run({"T3", "G43 H1"}), 0);  // H wins over T
  EXPECT_EQ(interp().toolOffset, 0);
  for (const char* block : {"G43 H0", "G43 H21", "T21 G43"}) {
    EXPECT_EQ(Run({block}), -6) << block;
    EXPECT_STREQ(interp().refusal, "Invalid tool length offset") << block;
    EXPECT_EQ(interp().toolOffset, 0) << block;
  }
}

// A dwell with an axis word (X as seconds in some dialects) moves nothing.
TEST_F(Dialect, DwellWithAxisWordIsRefused) {
  OpenMachine(false);
  EXPECT_EQ(Run({"G1 X0 F60", "G4 X1.5"}), -6);
  EXPECT_STREQ(interp().refusal, "Not supported here: \"G4\" with X, Y or Z (the dwell time is P, in seconds)");
  EXPECT_TRUE(TakeMoves().empty());
}

}  // namespace
