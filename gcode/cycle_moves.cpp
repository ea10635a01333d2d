// The moves of a drilling block, one at a time. Over each hole:
//   below R (only where something else left the tool low): a rapid straight up to R;
//   a rapid over the hole at the present level, then down to R;
//   G81, G82: one feed to the bottom (G82 then dwells);
//   G83: feeds of Q, each but the last followed by a rapid out to R and one back down to
//        the clearance above the depth reached;
//   G73: feeds of Q, each but the last followed by a rapid back by the chip break;
//   a rapid to the retract level.
#include "gcode/cycle_moves.h"

#include <algorithm>
#include <cmath>

namespace {

enum Stage {
  kLift,       // up to R when below it
  kPosition,   // over the hole
  kDown,       // to R
  kFeed,       // the next peck, or the whole depth
  kOut,        // G83: out to R between pecks
  kBack,       // G83: back down to the clearance above the depth; G73: back by the chip break
  kDwell,      // G82
  kRetract,    // to the retract level; then the next hole
  kDone,
};

// The depth after peck number `peck` (1 for the first): Q further down each time, the
// bottom exactly for the last.
double DepthOf(const CycleBlock& b, int peck) {
  if (peck >= PecksOf(b)) return b.bottom;
  return double{b.r} - double{b.peck} * peck;
}

// The move of the walk's stage from the walk's point (one that goes nowhere when the
// stage has nothing to do here), and the stage after it.
void StageMove(const CycleBlock& b, CycleWalk& w, CycleMove& m) {
  m.kind = CycleMoveKind::Rapid;
  std::copy(w.at, w.at + 3, m.to);
  switch (w.stage) {
    case kLift:
      if (w.at[2] < b.r) m.to[2] = b.r;
      w.stage = kPosition;
      return;
    case kPosition:
      m.to[0] = static_cast<float>(b.firstHole[0] + double{b.holeStep[0]} * w.hole);
      m.to[1] = static_cast<float>(b.firstHole[1] + double{b.holeStep[1]} * w.hole);
      w.stage = kDown;
      return;
    case kDown:
      m.to[2] = b.r;
      w.stage = kFeed;
      return;
    case kFeed: {
      m.kind = CycleMoveKind::Feed;
      ++w.pecks;
      w.depth = static_cast<float>(DepthOf(b, w.pecks));
      m.to[2] = w.depth;
      const bool last = w.pecks >= PecksOf(b);
      w.stage = !last ? (b.code == 83 ? kOut : kBack) : b.code == 82 ? kDwell : kRetract;
      return;
    }
    case kOut:
      m.to[2] = b.r;
      w.stage = kBack;
      return;
    case kBack: {
      const double back = b.code == 83 ? b.peckClearance : b.chipBreak;
      m.to[2] = static_cast<float>(std::min(double{w.depth} + back, double{b.r}));
      w.stage = kFeed;
      return;
    }
    case kDwell:
      if (b.dwellSeconds > 0) m.kind = CycleMoveKind::Dwell;
      w.stage = kRetract;
      return;
    default:  // kRetract
      m.to[2] = b.retractZ;
      ++w.hole;
      w.pecks = 0;
      w.stage = w.hole >= b.holes ? kDone : kLift;
      return;
  }
}

}  // namespace

int PecksOf(const CycleBlock& b) {
  if (!PecksInSteps(b.code)) return 1;
  const double span = double{b.r} - b.bottom;
  const double ratio = span / b.peck;
  if (!(ratio <= kMaxPecks)) return span > 0 ? kMaxPecks + 1 : 1;
  // A last peck of a ten-thousandth of Q is rounding, not a peck of its own.
  return std::max(1, static_cast<int>(std::ceil(ratio - 1e-4)));
}

CycleWalk BeginCycleWalk(const CycleBlock& block) {
  CycleWalk walk;
  walk.stage = block.holes > 0 ? kLift : kDone;
  std::copy(block.start, block.start + 3, walk.at);
  walk.depth = block.start[2];
  return walk;
}

bool NextCycleMove(const CycleBlock& block, CycleWalk& walk, CycleMove& move) {
  while (walk.stage != kDone) {
    StageMove(block, walk, move);
    const bool moves = !std::equal(move.to, move.to + 3, walk.at);
    if (!moves && move.kind != CycleMoveKind::Dwell) continue;
    std::copy(walk.at, walk.at + 3, move.from);
    std::copy(move.to, move.to + 3, walk.at);
    return true;
  }
  return false;
}
