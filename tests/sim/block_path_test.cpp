// Each block's programmed move as the preview draws it: lines as two points, arcs cut into
// chords that stay on the circle and end exactly at the block's end; a large program's
// path reduced within its tolerance and budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/sim/segment_distance.h"
#include "tools/tando_sim/block_path.h"
#include "tools/tando_sim/path_reducer.h"

namespace {

constexpr float kXY[3] = {0, 0, 1};  // G17's normal

BlockMove Move(int mode, std::array<float, 3> start, std::array<float, 3> end,
               std::array<float, 3> offset = {0, 0, 0}, const float* normal = kXY) {
  BlockMove m{7, mode, {}, {}, {}, {}, false, {}};
  for (int a = 0; a < 3; ++a) {
    m.start[a] = start[a];
    m.end[a] = end[a];
    m.centreOffset[a] = offset[a];
    m.planeNormal[a] = normal[a];
  }
  return m;
}

const float* Point(const ProgramPath& path, int piece, int k) {
  return path.points.data() + 3 * (path.pieces[piece].first + k);
}

TEST(BlockPath, RapidsAndLinesAreTheirTwoEnds) {
  ProgramPath path;
  AppendBlockPath(path, Move(0, {0, 0, 0}, {1, 2, 3}));
  AppendBlockPath(path, Move(1, {1, 2, 3}, {4, 2, 3}));
  AppendBlockPath(path, Move(-1, {4, 2, 3}, {4, 2, 3}));  // no motion: nothing
  ASSERT_EQ(path.pieces.size(), 2u);
  EXPECT_TRUE(path.pieces[0].rapid);
  EXPECT_FALSE(path.pieces[1].rapid);
  EXPECT_EQ(path.pieces[1].line, 7);
  EXPECT_EQ(path.pieces[1].count, 2);
  EXPECT_FLOAT_EQ(Point(path, 1, 1)[0], 4);
}

// Start (1, 0) about the centre (0, 0): where the sweep goes and how far.
TEST(BlockPath, ArcsSweepTheirWayAroundTheCentre) {
  struct Case {
    const char* what;
    int mode;
    std::array<float, 3> end;
    double sweepDegrees;  // signed about +Z
  };
  const Case cases[] = {
      {"counter-clockwise quarter", 3, {0, 1, 0}, 90},
      {"clockwise three quarters to the same end", 2, {0, 1, 0}, -270},
      {"counter-clockwise full turn", 3, {1, 0, 0}, 360},
      {"clockwise half with a helix", 2, {-1, 0, 2}, -180},
  };
  for (const Case& c : cases) {
    ProgramPath path;
    AppendBlockPath(path, Move(c.mode, {1, 0, 0}, c.end, {-1, 0, 0}));
    ASSERT_EQ(path.pieces.size(), 1u) << c.what;
    const int n = path.pieces[0].count;
    EXPECT_EQ(n - 1, static_cast<int>(std::ceil(std::fabs(c.sweepDegrees) / kChordDegrees))) << c.what;
    double swept = 0;
    for (int k = 1; k < n; ++k) {
      const float* a = Point(path, 0, k - 1);
      const float* b = Point(path, 0, k);
      EXPECT_NEAR(std::hypot(b[0], b[1]), 1.0, 1e-5) << c.what << " point " << k;
      swept += std::atan2(a[0] * b[1] - a[1] * b[0], a[0] * b[0] + a[1] * b[1]) * 180 / M_PI;
      EXPECT_GE(b[2], a[2] - 1e-6) << c.what << ": the helix only climbs";
    }
    EXPECT_NEAR(swept, c.sweepDegrees, 1e-3) << c.what;
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(Point(path, 0, n - 1)[a], c.end[a]) << c.what;
  }
}

TEST(BlockPath, ArcInTheXZPlaneStaysInIt) {
  const float xz[3] = {0, 1, 0};  // G18
  ProgramPath path;
  AppendBlockPath(path, Move(3, {1, 5, 0}, {-1, 5, 0}, {-1, 0, 0}, xz));
  for (int k = 0; k < path.pieces[0].count; ++k) {
    const float* p = Point(path, 0, k);
    EXPECT_FLOAT_EQ(p[1], 5);
    EXPECT_NEAR(std::hypot(p[0], p[2]), 1.0, 1e-5);
  }
}

// A raster over a wavy surface as a finishing program posts it: rows of short feed moves
// on lines 1, 2, ..., a rapid between rows.
std::vector<BlockMove> Raster(int rows, int perRow) {
  std::vector<BlockMove> moves;
  std::array<float, 3> at{0, 0, 0};
  int line = 1;
  for (int row = 0; row < rows; ++row) {
    const std::array<float, 3> start{0, row * 0.1f, 0};
    moves.push_back(Move(0, at, start));
    moves.back().line = line++;
    at = start;
    for (int i = 1; i <= perRow; ++i) {
      const float x = i * 0.01f;
      const std::array<float, 3> next{x, at[1], 0.05f * std::sin(x * 7.0f) + 0.001f * (i % 3)};
      moves.push_back(Move(1, at, next));
      moves.back().line = line++;
      at = next;
    }
  }
  return moves;
}

double DistanceToPolyline(const float* p, const ProgramPath& path, int piece) {
  double best = 1e30;
  for (int k = 1; k < path.pieces[piece].count; ++k) {
    best = std::min(best, DistanceToSegment(p, Point(path, piece, k - 1), Point(path, piece, k)));
  }
  return best;
}

// Every block's end lies within the tolerance of the piece that holds its line; a piece
// holds one kind of move and no more lines than asked; and far fewer points are left.
TEST(PathReducer, KeepsEveryBlockWithinTheTolerance) {
  constexpr double kTolerance = 0.002;
  constexpr int kLinesPerPiece = 100;
  const std::vector<BlockMove> moves = Raster(20, 500);
  ProgramPath reduced, block;
  PathReducer reducer(reduced, kTolerance, kLinesPerPiece, 1000000);
  for (const BlockMove& move : moves) {
    block = {};
    AppendBlockPath(block, move);
    reducer.Add(block);
  }
  ASSERT_TRUE(reduced.reduced);
  ASSERT_LT(reduced.points.size(), moves.size() * 3 / 4);
  size_t piece = 0;
  for (const BlockMove& move : moves) {
    while (piece + 1 < reduced.pieces.size() && reduced.pieces[piece + 1].line <= move.line) ++piece;
    const PathPiece& holder = reduced.pieces[piece];
    ASSERT_EQ(holder.rapid, move.motionMode == 0) << "line " << move.line;
    ASSERT_LT(move.line - holder.line, kLinesPerPiece) << "line " << move.line;
    EXPECT_LE(DistanceToPolyline(move.end, reduced, static_cast<int>(piece)), kTolerance + 1e-6)
        << "line " << move.line;
  }
}

// Past its budget the path is reduced again at twice the tolerance, as often as it takes.
TEST(PathReducer, StaysWithinItsBudget) {
  ProgramPath reduced, block;
  PathReducer reducer(reduced, 1e-6, 1000000, 400);
  for (const BlockMove& move : Raster(4, 2000)) {
    block = {};
    AppendBlockPath(block, move);
    reducer.Add(block);
  }
  EXPECT_LE(reduced.points.size() / 3, 400u);
  EXPECT_GT(reducer.tolerance(), 1e-4);
  EXPECT_EQ(reduced.pieces.size(), 8u);  // a rapid and a row's feed moves each
}

// A drilling block is a piece a move (its dwells draw nothing); reduced, its feeds stay
// pieces of their own, each down to the bottom.
TEST(BlockPath, DrillingBlockIsAPieceAMove) {
  CycleBlock b;
  b.code = 82;
  b.start[2] = 1;
  b.firstHole[0] = 1;
  b.holeStep[0] = 1;
  b.holes = 3;
  b.r = 0.1f;
  b.bottom = -0.5f;
  b.retractZ = 1;
  b.dwellSeconds = 1;
  BlockMove m = Move(-1, {0, 0, 1}, {3, 0, 1});
  m.cycle = &b;
  ProgramPath path;
  AppendBlockPath(path, m);
  std::string kinds;
  for (const PathPiece& piece : path.pieces) {
    EXPECT_EQ(piece.count, 2);
    EXPECT_EQ(piece.line, 7);
    kinds += piece.rapid ? 'R' : 'F';
  }
  EXPECT_EQ(kinds, "RRFRRRFRRRFR");  // over, down to R, the feed, back up; three holes
  EXPECT_FLOAT_EQ(Point(path, 2, 1)[2], -0.5f);

  ProgramPath reduced;
  PathReducer reducer(reduced, 0.001, 100, 1000000);
  reducer.Add(path);
  std::string reducedKinds;
  for (size_t i = 0; i < reduced.pieces.size(); ++i) {
    const bool rapid = reduced.pieces[i].rapid;
    reducedKinds += rapid ? 'R' : 'F';
    if (!rapid) {
      EXPECT_FLOAT_EQ(Point(reduced, static_cast<int>(i), reduced.pieces[i].count - 1)[2], -0.5f);
    }
  }
  EXPECT_EQ(reducedKinds, "RFRFRFR");
}

}  // namespace
