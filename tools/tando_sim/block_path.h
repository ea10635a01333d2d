// The programmed path of each block, as drawn by a preview: a polyline per block in
// program coordinates, arcs cut into chords of at most kChordDegrees.
#ifndef TOOLS_TANDO_SIM_BLOCK_PATH_H
#define TOOLS_TANDO_SIM_BLOCK_PATH_H

#include <vector>

#include "gcode/cycle_moves.h"

// One block's move: its points are points[first .. first + count) of the ProgramPath.
struct PathPiece {
  int line;    // file line, 1-based
  bool rapid;  // a point-to-point move (each axis at its own speed), else a feed move
  int first;
  int count;
};

struct ProgramPath {
  std::vector<PathPiece> pieces;
  std::vector<float> points;  // x, y, z, x, y, z, ...
  bool reduced = false;       // pieces of several blocks, points dropped (path_reducer.h)
};

// What a block asked for, as the interpreter holds it once the block has run.
struct BlockMove {
  int line;
  int motionMode;        // 0 rapid, 1 line, 2 clockwise arc, 3 counter-clockwise arc
  float start[3];        // program coordinates
  float end[3];
  float centreOffset[3]; // I, J, K from the start (arcs)
  float planeNormal[3];  // of G17/G18/G19
  bool hasVia;           // a rapid through via (G28 through a point)
  float via[3];
  const CycleBlock* cycle = nullptr;  // a drilling block: its moves, whatever motionMode says
};

inline constexpr double kChordDegrees = 5.0;

// Appends the block's move, or each rapid and feed of a drilling block; blocks without
// motion (mode outside 0..3) add nothing.
void AppendBlockPath(ProgramPath& path, const BlockMove& move);

#endif
