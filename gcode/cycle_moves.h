// The moves of a drilling block (G73, G81, G82, G83): rapids, feeds and dwells along Z
// over each hole, produced one at a time from a fixed description of the block, so that
// block execution can start them as the machine gets there and a preview can draw them.
//
//   level of the block's start ─┐      ┌─ the retract level: the initial level (G98) or R (G99)
//                               │ rapid│
//            R ─ ─ ─ ─ ─ ─ ─ ─ ─▼─ ─ ─ ┤
//                               │ feed │ rapid
//                               ▼      │
//       bottom (Z) ─ ─ ─ ─ ─ ─ ─●─ ─ ─ ┘   G82 dwells here; G83 and G73 feed in pecks of Q
//
// Levels are program Z, lengths in the machine's unit.
#ifndef GCODE_CYCLE_MOVES_H
#define GCODE_CYCLE_MOVES_H

#include <cstdint>

// What a drilling block asks for, resolved: positions in program coordinates.
struct CycleBlock {
  int code = 0;                    // 73, 81, 82 or 83
  float start[3] = {0, 0, 0};      // where the block begins
  float firstHole[2] = {0, 0};     // X, Y of its first hole
  float holeStep[2] = {0, 0};      // from one hole to the next (L with G91; 0 with G90)
  int holes = 1;                   // L
  float r = 0;                     // R level: rapids stop here, the feed begins here
  float bottom = 0;                // the hole's bottom (Z)
  float retractZ = 0;              // level after each hole: the initial level or R
  float peck = 0;                  // Q: depth fed per peck (G73, G83)
  float chipBreak = 0;             // G73: how far it backs off between pecks
  float peckClearance = 0;         // G83: how far above the last depth it comes back down to
  float dwellSeconds = 0;          // G82: at the bottom
};

// Where the walk through a block's moves stands.
struct CycleWalk {
  int hole = 0;                    // holes finished
  int stage = 0;                   // the next move over this hole (cycle_moves.cpp)
  int pecks = 0;                   // feeds made into this hole
  float depth = 0;                 // where the last feed ended
  float at[3] = {0, 0, 0};         // end of the last move
};

enum class CycleMoveKind : uint8_t { Rapid, Feed, Dwell };

struct CycleMove {
  CycleMoveKind kind = CycleMoveKind::Rapid;
  float from[3] = {0, 0, 0};
  float to[3] = {0, 0, 0};         // for a dwell, where it waits
};

// The cycles that feed in pecks of Q (G73, G83); the others feed the whole depth at once.
inline bool PecksInSteps(int code) { return code == 73 || code == 83; }

// The walk before a block's first move.
CycleWalk BeginCycleWalk(const CycleBlock& block);
// The next move of the block, false once the block's moves are all given. Moves that
// would go nowhere are left out.
bool NextCycleMove(const CycleBlock& block, CycleWalk& walk, CycleMove& move);
// The pecks (feeds) a hole takes, R down to the bottom in steps of the peck depth (1 for
// G81, G82); more than kMaxPecks when the peck depth is too small to count them.
constexpr int kMaxPecks = 10000;
int PecksOf(const CycleBlock& block);

#endif
