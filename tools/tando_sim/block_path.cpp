// Arcs are drawn with the interpreter's own arc geometry (gcode/arc_geometry.h): the sweep
// about the normal (the plane's, negated for clockwise) from the start to the end, a full
// turn when the two meet within a thousandth of a radian, the climb along the normal even.
#include "tools/tando_sim/block_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gcode/arc_geometry.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void Push(ProgramPath& path, const float p[3]) { path.points.insert(path.points.end(), p, p + 3); }

// Chords, then the end; an arc without a radius is drawn as a line. The block has run, so
// its arc is taken as it is, whatever its start and end radius.
void PushArc(ProgramPath& path, const BlockMove& m) {
  const double sign = m.motionMode == 3 ? 1.0 : -1.0;
  ArcBlock block{};
  for (int axis = 0; axis < 3; ++axis) {
    block.start[axis] = m.start[axis];
    block.end[axis] = m.end[axis];
    block.normal[axis] = sign * m.planeNormal[axis];
    block.offset[axis] = m.centreOffset[axis];
  }
  ArcShape shape;
  if (ShapeArc(block, std::numeric_limits<double>::infinity(), shape)) {
    const int chords = std::max(1, static_cast<int>(std::ceil(shape.sweep * 180.0 / kPi / kChordDegrees)));
    for (int i = 1; i < chords; ++i) {
      double p[3];
      ArcPointAt(shape, static_cast<double>(i) / chords, p);
      const float point[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
      Push(path, point);
    }
  }
  Push(path, m.end);
}

// A drilling block's moves, each a piece of its own; dwells draw nothing.
void PushCycle(ProgramPath& path, int line, const CycleBlock& block) {
  CycleWalk walk = BeginCycleWalk(block);
  CycleMove m;
  while (NextCycleMove(block, walk, m)) {
    if (m.kind == CycleMoveKind::Dwell) continue;
    path.pieces.push_back({line, m.kind == CycleMoveKind::Rapid, static_cast<int>(path.points.size() / 3), 2});
    Push(path, m.from);
    Push(path, m.to);
  }
}

}  // namespace

void AppendBlockPath(ProgramPath& path, const BlockMove& move) {
  if (move.cycle) return PushCycle(path, move.line, *move.cycle);
  if (move.motionMode < 0 || move.motionMode > 3) return;
  PathPiece piece{move.line, move.motionMode == 0, static_cast<int>(path.points.size() / 3), 0};
  Push(path, move.start);
  if (move.hasVia) Push(path, move.via);
  if (move.motionMode <= 1) {
    Push(path, move.end);
  } else {
    PushArc(path, move);
  }
  piece.count = static_cast<int>(path.points.size() / 3) - piece.first;
  path.pieces.push_back(piece);
}
