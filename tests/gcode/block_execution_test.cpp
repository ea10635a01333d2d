// Block execution against the simulated machine, with the planner's exports recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gcode/interpreter.h"
#include "tests/gcode/planner_fake.h"
#include "tests/gcode/sim_session.h"

namespace {

using Calls = std::vector<std::string>;

class BlockExecution : public SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    gPlanner.Reset();
    session->interp.feedPerSecond = 0.5f;
  }
  int Run(const char* block, int contouring = 1) { return ExecuteBlock(*session, block, contouring); }
  InterpreterState& interp() { return session->interp; }
};

TEST_F(BlockExecution, FeedWordIsPerMinuteWithOverrideAndCeiling) {
  OpenMachine(false);
  struct Case {
    const char* block;
    float maxPathFeed;
    int feedOverride;
    float feedPerSecond;  // afterwards
    Calls calls;
  };
  const Case cases[] = {
      {"F120", 5.0f, 100, 2.0f, {"SetFeedrate 2"}},
      {"F120", 5.0f, 50, 2.0f, {"SetFeedrate 1"}},
      {"F120", 1.5f, 100, 2.0f, {"SetFeedrate 1.5"}},
      {"F30", 5.0f, 150, 0.5f, {"SetFeedrate 0.75"}},
      {"F0", 5.0f, 100, 0.25f, {}},    // no change
      {"F-6", 5.0f, 100, 0.25f, {}},
  };
  for (const Case& c : cases) {
    session->config.maxPathFeed = c.maxPathFeed;
    interp().feedOverride = c.feedOverride;
    interp().feedPerSecond = 0.25f;
    EXPECT_EQ(Run(c.block), 0) << c.block;
    EXPECT_FLOAT_EQ(interp().feedPerSecond, c.feedPerSecond) << c.block;
    EXPECT_EQ(gPlanner.Take(), c.calls) << c.block;
  }
}

TEST_F(BlockExecution, ToolLengthOffsetKeepsTheMachinePosition) {
  OpenMachine(false);
  session->tools.length[0] = 1.0f;
  session->tools.length[1] = 3.0f;
  interp().target[2] = 5.0f;
  EXPECT_EQ(Run("G43 H2"), 0);
  EXPECT_FLOAT_EQ(interp().target[2], 3.0f);
  EXPECT_FLOAT_EQ(interp().previous[2], 3.0f);
  EXPECT_EQ(interp().toolOffset, 1);
  EXPECT_EQ(interp().toolDisplayChanged, 1);
  EXPECT_TRUE(TakeMoves().empty());

  // With a Z word the new Z is measured with the new length; only the start shifts.
  EXPECT_EQ(Run("G43 H1 Z4"), 0);
  EXPECT_FLOAT_EQ(interp().target[2], 4.0f);
  EXPECT_FLOAT_EQ(interp().previous[2], 5.0f);
  EXPECT_EQ(interp().toolOffset, 0);

  for (const char* block : {"G43 H0", "G43 H21"}) {
    EXPECT_EQ(Run(block), -6) << block;
    EXPECT_STREQ(interp().refusal, "Invalid tool length offset") << block;
    EXPECT_EQ(interp().toolOffset, 0) << block;
  }
}

TEST_F(BlockExecution, DwellBecomesM95) {
  OpenMachine(false);
  EXPECT_EQ(Run("G04 P1.5"), 0);
  EXPECT_EQ(interp().mCode, 95);
  EXPECT_FLOAT_EQ(interp().pWord, 1.5f);
  // With M words the dwell comes after them.
  EXPECT_EQ(Run("G04 P2 M05"), 0);
  EXPECT_EQ(interp().mCode, 5);
  ASSERT_EQ(interp().mWordCount, 2);
  EXPECT_EQ(interp().mWords[0], 5);
  EXPECT_EQ(interp().mWords[1], 95);
  EXPECT_EQ(Run("G01 X("), -4);
}

TEST_F(BlockExecution, ArcsTakeTheirCentreFromTheStartAndTheirNormalFromThePlane) {
  OpenMachine(false);
  session->tools.length[0] = 0.5f;  // active tool length L
  struct Case {
    const char* plane;
    const char* block;
    int result;
    const char* arc;  // AddArcSeg call, or null when the arc is refused before the planner
  };
  const Case cases[] = {
      {"G17", "G03 X1 Y1 I0 J1", 0, "AddArcSeg 1 1 0.5 0 1 0.5 0 0 1"},
      {"G17", "G02 X1 Y1 I0 J1", 0, "AddArcSeg 1 1 0.5 0 1 0.5 -0 -0 -1"},
      {"G18", "G03 X1 Z1 I0 K1", 0, "AddArcSeg 1 0 1.5 0 0 1.5 0 1 0"},
      {"G18", "G02 X1 Z1 I0 K1", 0, "AddArcSeg 1 0 1.5 0 0 1.5 -0 -1 -0"},
      // An offset along the normal within the tolerance (40 counts) puts the centre in the
      // start's plane; beyond it the arc is refused.
      {"G19", "G03 Y1 Z1 J1 I0.01", 0, "AddArcSeg 0 1 1.5 0 1 0.5 1 0 0"},
      {"G19", "G03 Y1 Z1 J1 I0.25", -3, nullptr},
      // The radius form: the centre on the left of the chord for a clockwise arc's normal.
      {"G17", "G02 X1 Y0 R1", 0, "AddArcSeg 1 0 0.5 0.5 -0.866025 0.5 -0 -0 -1"},
      {"G17", "G02 X1 Y0 R-1", 0, "AddArcSeg 1 0 0.5 0.5 0.866025 0.5 -0 -0 -1"},
      {"G17", "G02 X1 Y0 R0.4", -3, nullptr},
      {"G17", "G02 X1 Y0", -3, nullptr},
  };
  for (const Case& c : cases) {
    interp().target[0] = interp().target[1] = interp().target[2] = 0.0f;
    interp().pathPending = 0;
    Run(c.plane);
    gPlanner.Reset();
    EXPECT_EQ(Run(c.block, 0), c.result) << c.block;
    Calls calls = gPlanner.Take();
    if (c.arc) {
      EXPECT_EQ(calls, (Calls{"ClearSegList 0 0 0", c.arc, "InitPath"})) << c.block;
    } else {
      EXPECT_TRUE(calls.empty()) << c.block;
    }
  }
}

// An arc the planner refuses after all (its rounding) runs as chords; chords that fill the
// list hand the block back, and it goes on from the next chord in a new path.
TEST_F(BlockExecution, ArcAsChordsGoesOnInTheNextPath) {
  OpenMachine(false);
  gPlanner.segmentResults = {-3, 0, 1, -2};
  EXPECT_EQ(Run("G03 X-1 Y0 I-0.5 J0", 1), -1);  // a half circle of radius 0.5
  Calls calls = gPlanner.Take();
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[0], "ClearSegList 0 0 0");
  EXPECT_EQ(calls[1].rfind("AddArcSeg", 0), 0u);
  EXPECT_EQ(calls[2].rfind("AddLineSeg", 0), 0u);
  EXPECT_EQ(calls.back(), "InitPath");  // two chords run, the third waits
  EXPECT_EQ(interp().chords.done, 2);
  for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(interp().target[axis], 0.0f);  // handed back
  const std::string thirdChord = calls[4];
  // The machine has not moved (the simulated axes stay): the block, run again within the
  // run, starts where it did and goes on with the third chord.
  EXPECT_EQ(Run("G03 X-1 Y0 I-0.5 J0", 1), 0);
  calls = gPlanner.Take();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].rfind("ClearSegList", 0), 0u);
  EXPECT_EQ(calls[1], thirdChord);
  EXPECT_EQ(calls.back(), "AddLineSeg -1 0 0");  // the last chord ends on the block's end
  EXPECT_EQ(interp().chords.done, 0);
  EXPECT_EQ(interp().pathPending, 1);
}

TEST_F(BlockExecution, PathStartsAtTheControllersCommandedPosition) {
  OpenMachine(false, {3000, -1000, 500});
  session->origin[0] = 0.25f;
  session->tools.length[0] = 2.0f;  // not applied to the start point
  EXPECT_EQ(Run("G01 X1 Y1 Z1", 0), 0);
  EXPECT_EQ(gPlanner.Take(), (Calls{"ClearSegList 1.25 -0.5 0.25", "AddLineSeg 1 1 3", "InitPath"}));
  EXPECT_EQ(session->run.motionState, 1);
}

TEST_F(BlockExecution, FeedMoveWithoutFeedIsRefusedAfterItsOtherWords) {
  OpenMachine(false);
  interp().feedPerSecond = 0.0f;
  session->tools.length[2] = 1.0f;
  EXPECT_EQ(Run("G43 H3 G18 G01 X1"), -5);
  EXPECT_EQ(interp().toolOffset, 2);
  EXPECT_FLOAT_EQ(interp().planeNormal[1], 1.0f);
  EXPECT_TRUE(gPlanner.Take().empty());
}

TEST_F(BlockExecution, ContouringJoinsBlocksUntilOneMustRunAlone) {
  OpenMachine(false);
  EXPECT_EQ(Run("G01 X1"), 0);
  EXPECT_EQ(Run("X2"), 0);
  EXPECT_EQ(Run("X3"), 0);
  EXPECT_EQ(interp().pathPending, 1);
  EXPECT_EQ(session->run.motionState, 0);
  EXPECT_EQ(gPlanner.Take(), (Calls{"ClearSegList 0 0 0", "AddLineSeg 1 0 0", "AddLineSeg 2 0 0",
                                    "AddLineSeg 3 0 0"}));

  EXPECT_EQ(Run("M05"), -1);  // starts the three segments, comes back later
  EXPECT_EQ(gPlanner.Take(), Calls{"InitPath"});
  EXPECT_EQ(session->run.motionState, 1);
  EXPECT_EQ(interp().pathPending, 0);
  EXPECT_FLOAT_EQ(interp().target[0], 3.0f);
  session->run.motionState = 0;
  EXPECT_EQ(Run("M05"), 0);
  EXPECT_EQ(interp().mCode, 5);
}

TEST_F(BlockExecution, HandedBackArcRunsAgainFromTheSameStart) {
  OpenMachine(false);
  EXPECT_EQ(Run("G01 X1"), 0);
  gPlanner.Take();
  EXPECT_EQ(Run("G03 X2 Y0 I0.5 F20"), -1);
  EXPECT_EQ(gPlanner.Take(), Calls{"InitPath"});
  session->run.motionState = 0;
  EXPECT_EQ(Run("G03 X2 Y0 I0.5 F20"), 0);
  Calls calls = gPlanner.Take();
  ASSERT_EQ(calls.size(), 3u);  // the new feed, the list cleared, the arc: a contour begins
  EXPECT_EQ(calls[2], "AddArcSeg 2 0 0 1.5 0 0 0 0 1");
}

TEST_F(BlockExecution, RefusedCornerStartsThePendingPathAndComesBack) {
  OpenMachine(false);
  for (int contouring : {1, 0}) {
    SCOPED_TRACE(contouring);
    gPlanner.Reset();
    interp().pathPending = 0;
    interp().target[0] = interp().target[1] = 0.0f;
    EXPECT_EQ(Run("G01 X1", 1), 0);  // pending
    gPlanner.segmentResults = {-1};
    EXPECT_EQ(Run("Y1", contouring), -1);
    EXPECT_EQ(session->run.motionState, 1);
    EXPECT_EQ(interp().pathPending, 0);
    EXPECT_FLOAT_EQ(interp().target[1], 0.0f);
    session->run.motionState = 0;
    EXPECT_EQ(Run("Y1", contouring), 0);
    Calls want = {"ClearSegList 0 0 0", "AddLineSeg 1 0 0", "AddLineSeg 1 1 0", "InitPath",
                  "ClearSegList 0 0 0", "AddLineSeg 1 1 0"};
    if (!contouring) want.push_back("InitPath");  // alone at once; contoured, it waits
    EXPECT_EQ(gPlanner.Take(), want);
    EXPECT_EQ(interp().pathPending, contouring);
  }
}

TEST_F(BlockExecution, SegmentBlocksStartAtOnceWhenTheyMustOrWhenNotContouring) {
  OpenMachine(false);
  // Contouring, nothing pending, an M word: the one segment runs as its own path.
  EXPECT_EQ(Run("G01 X1 M05"), 0);
  EXPECT_EQ(gPlanner.Take(), (Calls{"ClearSegList 0 0 0", "AddLineSeg 1 0 0", "InitPath"}));
  EXPECT_EQ(session->run.motionState, 1);
  EXPECT_EQ(interp().pathPending, 0);
  // Not contouring: every segment block clears the list and starts.
  session->run.motionState = 0;
  EXPECT_EQ(Run("X2", 0), 0);
  EXPECT_EQ(Run("X3", 0), 0);
  EXPECT_EQ(gPlanner.Take(), (Calls{"ClearSegList 0 0 0", "AddLineSeg 2 0 0", "InitPath", "ClearSegList 0 0 0",
                                    "AddLineSeg 3 0 0", "InitPath"}));
}

// CAM output writes F on every line: only a feed that changes parts a contour, and the
// block that changes it begins the next one.
TEST_F(BlockExecution, OnlyAChangedFeedPartsAContour) {
  OpenMachine(false);
  interp().feedPerSecond = 0.0f;  // as after loading a program
  const char* blocks[] = {"G1 X1 F30", "G1 X2 F30", "G1 X3 F30", "G1 X3 Y1 F60"};
  for (const char* block : blocks) EXPECT_EQ(Run(block), block == blocks[3] ? -1 : 0) << block;
  EXPECT_EQ(gPlanner.Take(), (Calls{"SetFeedrate 0.5", "ClearSegList 0 0 0", "AddLineSeg 1 0 0",
                                    "SetFeedrate 0.5", "AddLineSeg 2 0 0", "SetFeedrate 0.5",
                                    "AddLineSeg 3 0 0", "InitPath"}));
  EXPECT_FLOAT_EQ(interp().feedPerSecond, 0.5f);  // the new feed waits for its own path
  session->run.motionState = 0;
  EXPECT_EQ(Run(blocks[3]), 0);
  EXPECT_EQ(gPlanner.Take(), (Calls{"SetFeedrate 1", "ClearSegList 0 0 0", "AddLineSeg 3 1 0"}));
  EXPECT_EQ(interp().pathPending, 1);
  // A feed word of 0 or less sets no feed and parts nothing; a feed block alone does.
  EXPECT_EQ(Run("F0"), 0);
  EXPECT_EQ(Run("F60"), 0);
  EXPECT_EQ(interp().pathPending, 1);
  EXPECT_EQ(Run("F20"), -1);
}

TEST_F(BlockExecution, FullSegmentListLeavesThePathPending) {
  OpenMachine(false);
  EXPECT_EQ(Run("G01 X1"), 0);
  gPlanner.segmentResults = {-2, -3};
  EXPECT_EQ(Run("X2"), -2);
  EXPECT_EQ(Run("G02 X3 I1"), -3);
  EXPECT_EQ(interp().pathPending, 1);
  EXPECT_EQ(session->run.motionState, 0);
}

TEST_F(BlockExecution, LastProgrammedMotionModeCarriesOverBlocksWithoutOne) {
  OpenMachine(false);
  EXPECT_EQ(Run("G01 X0 F10", 0), 0);
  EXPECT_EQ(Run("M03", 0), 0);
  gPlanner.Take();
  EXPECT_EQ(Run("X1", 0), 0);
  EXPECT_EQ(interp().motionMode, 1);
  EXPECT_EQ(gPlanner.Take(), (Calls{"ClearSegList 0 0 0", "AddLineSeg 1 0 0", "InitPath"}));

  EXPECT_EQ(Run("G00 Y2", 0), 0);
  EXPECT_EQ(Run("(comment)", 0), 0);
  EXPECT_EQ(Run("F20", 0), 0);
  TakeMoves();
  EXPECT_EQ(Run("Y3", 0), 0);
  EXPECT_EQ(interp().motionMode, 0);
  EXPECT_EQ(TakeMoves().size(), 3u);
}

TEST_F(BlockExecution, RapidMoveCommandsTruncatedCountsAndOverriddenVelocities) {
  OpenMachine(false);
  session->origin[0] = 0.25f;
  session->config.yscale = -2000.0f;
  session->config.zmaxvel = 1.0f;
  session->tools.length[1] = 1.5f;
  interp().toolOffset = 1;
  interp().rapidOverride = 50;
  EXPECT_EQ(Run("G00 X1.5 Y-0.0004 Z-2"), 0);
  // mode 0x93 = 147, position, velocity, acceleration 0, PWM 0; 2000 x 2 units per
  // second at 50 % is 67109 counts per servo tick x 65536, and 1 unit per second 33554.
  EXPECT_EQ(TakeMoves(), (Calls{"ServoLoadTraj 1 147 3500 67109 0 0", "ServoLoadTraj 2 147 0 67109 0 0",
                                "ServoLoadTraj 3 147 -1000 33554 0 0"}));
  EXPECT_EQ(session->run.motionState, 3);
  EXPECT_FLOAT_EQ(interp().lastRapidTarget[2], -2.0f);

  interp().rapidOverride = 100;
  EXPECT_EQ(MoveRapid(*session, 0.0f, 0.0f, 1e9f), 0);  // beyond 32 bits: held at the limit
  EXPECT_EQ(TakeMoves().back(), "ServoLoadTraj 3 147 2147483647 67109 0 0");
}

}  // namespace
