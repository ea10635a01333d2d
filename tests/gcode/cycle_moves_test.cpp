// The moves of a drilling block, against lists worked out by hand: each move as its kind
// (R rapid, F feed, D dwell) and its end; a move starts where the one before it ended.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gcode/cycle_moves.h"

namespace {

std::string Text(const CycleMove& m) {
  const char kind = m.kind == CycleMoveKind::Rapid ? 'R' : m.kind == CycleMoveKind::Feed ? 'F' : 'D';
  char text[64];
  std::snprintf(text, sizeof text, "%c %.4f %.4f %.4f", kind, m.to[0], m.to[1], m.to[2]);
  return text;
}

std::vector<std::string> MovesOf(const CycleBlock& block) {
  std::vector<std::string> moves;
  CycleWalk walk = BeginCycleWalk(block);
  CycleMove m;
  float at[3] = {block.start[0], block.start[1], block.start[2]};
  while (NextCycleMove(block, walk, m) && moves.size() < 100) {
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(m.from[axis], at[axis]) << "move " << moves.size();
    for (int axis = 0; axis < 3; ++axis) at[axis] = m.to[axis];
    moves.push_back(Text(m));
  }
  return moves;
}

// From (0, 0, 1) to a hole at (1, 2): R 0.1, bottom -0.5, retract to the initial level 1.
CycleBlock Drill(int code) {
  CycleBlock b;
  b.code = code;
  b.start[2] = 1;
  b.firstHole[0] = 1;
  b.firstHole[1] = 2;
  b.r = 0.1f;
  b.bottom = -0.5f;
  b.retractZ = 1;
  b.peck = 0.25f;
  b.chipBreak = b.peckClearance = 0.01f;
  return b;
}

TEST(CycleMoves, EachCycleOverOneHole) {
  struct Case {
    const char* what;
    CycleBlock block;
    std::vector<std::string> moves;
  };
  CycleBlock g99 = Drill(81);
  g99.retractZ = g99.r;
  CycleBlock g82 = Drill(82);
  g82.dwellSeconds = 0.5f;
  CycleBlock exactPecks = Drill(83);
  exactPecks.peck = 0.2f;  // 0.6 deep: three pecks, none of a rounding's depth after them
  CycleBlock oneFeedPeck = Drill(73);
  oneFeedPeck.peck = 2;  // deeper than the hole: one feed
  const Case cases[] = {
      {"G81 G98", Drill(81), {"R 1.0000 2.0000 1.0000", "R 1.0000 2.0000 0.1000", "F 1.0000 2.0000 -0.5000",
                              "R 1.0000 2.0000 1.0000"}},
      {"G81 G99", g99, {"R 1.0000 2.0000 1.0000", "R 1.0000 2.0000 0.1000", "F 1.0000 2.0000 -0.5000",
                        "R 1.0000 2.0000 0.1000"}},
      {"G82 dwells at the bottom", g82, {"R 1.0000 2.0000 1.0000", "R 1.0000 2.0000 0.1000",
                                         "F 1.0000 2.0000 -0.5000", "D 1.0000 2.0000 -0.5000",
                                         "R 1.0000 2.0000 1.0000"}},
      {"G82 without a dwell time is G81", Drill(82), {"R 1.0000 2.0000 1.0000", "R 1.0000 2.0000 0.1000",
                                                      "F 1.0000 2.0000 -0.5000", "R 1.0000 2.0000 1.0000"}},
      // Pecks of 0.25 to -0.15, -0.4, then the bottom; out to R and back to 0.01 above.
      {"G83", Drill(83), {"R 1.0000 2.0000 1.0000", "R 1.0000 2.0000 0.1000", "F 1.0000 2.0000 -0.1500",
                          "R 1.0000 2.0000 0.1000", "R 1.0000 2.0000 -0.1400", "F 1.0000 2.0000 -0.4000",
                          "R 1.0000 2.0000 0.1000", "R 1.0000 2.0000 -0.3900", "F 1.0000 2.0000 -0.5000",
                          "R 1.0000 2.0000 1.0000"}},
      // The same pecks, backing off 0.01 between them.
      {"G73", Drill(73), {"R 1.0000 2.0000 1.0000", "R 1.0000 2.0000 0.1000", "F 1.0000 2.0000 -0.1500",
                          "R 1.0000 2.0000 -0.1400", "F 1.0000 2.0000 -0.4000", "R 1.0000 2.0000 -0.3900",
                          "F 1.0000 2.0000 -0.5000", "R 1.0000 2.0000 1.0000"}},
      {"G83 in pecks that divide the depth", exactPecks,
       {"R 1.0000 2.0000 1.0000", "R 1.0000 2.0000 0.1000", "F 1.0000 2.0000 -0.1000", "R 1.0000 2.0000 0.1000",
        "R 1.0000 2.0000 -0.0900", "F 1.0000 2.0000 -0.3000", "R 1.0000 2.0000 0.1000", "R 1.0000 2.0000 -0.2900",
        "F 1.0000 2.0000 -0.5000", "R 1.0000 2.0000 1.0000"}},
      {"G73 with Q deeper than the hole", oneFeedPeck, {"R 1.0000 2.0000 1.0000", "R 1.0000 2.0000 0.1000",
                                                        "F 1.0000 2.0000 -0.5000", "R 1.0000 2.0000 1.0000"}},
  };
  for (const Case& c : cases) EXPECT_EQ(MovesOf(c.block), c.moves) << c.what;
}

// Where the tool stands decides the first moves; L repeats in a row (G91) or in place.
TEST(CycleMoves, StartsAndRepeats) {
  struct Case {
    const char* what;
    CycleBlock block;
    std::vector<std::string> moves;
  };
  CycleBlock atR = Drill(81);  // G99 left the tool at R over the last hole
  atR.start[0] = 1;
  atR.start[1] = 2;
  atR.start[2] = 0.1f;
  atR.retractZ = 0.1f;
  CycleBlock belowR = Drill(81);  // something else left it low: straight up first
  belowR.start[2] = -0.2f;
  CycleBlock row = Drill(81);  // G91 X0.5 L3 from X 0.5
  row.start[0] = 0.5f;
  row.firstHole[0] = 1;
  row.holeStep[0] = 0.5f;
  row.holes = 3;
  CycleBlock twice = Drill(81);  // G90 L2
  twice.holes = 2;
  CycleBlock noDepth = Drill(81);  // Z at R: nothing to feed
  noDepth.bottom = noDepth.r;
  const Case cases[] = {
      {"at R over the hole", atR, {"F 1.0000 2.0000 -0.5000", "R 1.0000 2.0000 0.1000"}},
      {"below R", belowR, {"R 0.0000 0.0000 0.1000", "R 1.0000 2.0000 0.1000", "F 1.0000 2.0000 -0.5000",
                           "R 1.0000 2.0000 1.0000"}},
      {"three in a row", row,
       {"R 1.0000 2.0000 1.0000", "R 1.0000 2.0000 0.1000", "F 1.0000 2.0000 -0.5000", "R 1.0000 2.0000 1.0000",
        "R 1.5000 2.0000 1.0000", "R 1.5000 2.0000 0.1000", "F 1.5000 2.0000 -0.5000", "R 1.5000 2.0000 1.0000",
        "R 2.0000 2.0000 1.0000", "R 2.0000 2.0000 0.1000", "F 2.0000 2.0000 -0.5000", "R 2.0000 2.0000 1.0000"}},
      {"twice in place", twice,
       {"R 1.0000 2.0000 1.0000", "R 1.0000 2.0000 0.1000", "F 1.0000 2.0000 -0.5000", "R 1.0000 2.0000 1.0000",
        "R 1.0000 2.0000 0.1000", "F 1.0000 2.0000 -0.5000", "R 1.0000 2.0000 1.0000"}},
      {"no depth", noDepth, {"R 1.0000 2.0000 1.0000", "R 1.0000 2.0000 0.1000", "R 1.0000 2.0000 1.0000"}},
  };
  for (const Case& c : cases) EXPECT_EQ(MovesOf(c.block), c.moves) << c.what;
}

TEST(CycleMoves, PeckCounts) {
  CycleBlock b = Drill(83);
  EXPECT_EQ(PecksOf(b), 3);
  b.peck = 0.6f;
  EXPECT_EQ(PecksOf(b), 1);
  b.peck = 0.6f / kMaxPecks;
  EXPECT_LE(PecksOf(b), kMaxPecks + 1);
  b.peck = 1e-30f;  // more than can be counted
  EXPECT_EQ(PecksOf(b), kMaxPecks + 1);
  EXPECT_EQ(PecksOf(Drill(81)), 1);
}

}  // namespace
