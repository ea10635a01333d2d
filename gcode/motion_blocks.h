// The blocks whose motion runs now, so that a motion stopped short can name the block it
// stopped in: the block of a point-to-point move, or for a path the block of each segment
// in the planner's list, with the segment's geometry. Fixed storage, as the planner's list
// has: at most 1000 segments, so at most 1000 blocks.
//
//   block execution ── a move starts ───────> kMove, blocks[0]
//                   ── the list is cleared ──> kPath, pathStart
//                   ── a segment goes in ────> segments[i] = {its block, its geometry}
//   supervisor      ── AddPathPoints ───────> streamed: the segment generated last
//   a lost-motion stop: the stop point ──────> the block it stopped in (motion_blocks.cpp)
#ifndef GCODE_MOTION_BLOCKS_H
#define GCODE_MOTION_BLOCKS_H

#include "gcode/interpreter_state.h"

struct MotionBlocks {
  static constexpr int kMaxSegments = 1000;  // the planner's list
  enum Kind { kNone, kMove, kPath };
  struct Segment {
    int block = 0;     // index in blocks
    int arc = 0;       // 0 a line, 1 an arc, counter-clockwise about its normal
    float end[3] = {0, 0, 0};  // planner coordinates (program coordinates, Z with the
    float centre[3] = {0, 0, 0};  // tool length)
    float normal[3] = {0, 0, 0};
  };
  int kind = kNone;
  int homeLeg = 0;     // kMove: the leg home of a G28 (past the point it names)
  float pathStart[3] = {0, 0, 0};
  int segmentCount = 0;
  int blockCount = 0;
  int streamed = 0;    // kPath: the last segment the planner has generated points in
  int blockNoted = 0;  // the block being executed has its entry in blocks
  BlockStart blocks[kMaxSegments];
  Segment segments[kMaxSegments];
};

#endif
