// A large program's programmed path, kept small enough to draw: a preview of millions of
// blocks shows no more than its pixels, and a piece and two points a block would make
// hundreds of megabytes of report.
//
//   blocks:   .-.-.-.-.-.-.-.-.-.-.   (one piece each, every end a point)
//   reduced:  .-------.-------.---.   (joined blocks of one kind in one piece, the
//                                      points that the rest stay within tolerance of)
//
// A block joins the open piece when it is of the same kind (feed or rapid), starts where
// the piece ends and lies within linesPerPiece file lines of the piece's first line; so a
// piece still points at a few lines, and the line that runs can be shown. A point is
// dropped when it, and every point dropped since the last one kept, lies within the
// tolerance of the straight line from that kept point to the next one. Should the points
// pass their budget, the tolerance doubles and the path kept so far is reduced again.
#ifndef TOOLS_TANDO_SIM_PATH_REDUCER_H
#define TOOLS_TANDO_SIM_PATH_REDUCER_H

#include <cstddef>
#include <vector>

#include "tools/tando_sim/block_path.h"

class PathReducer {
 public:
  // tolerance in program units.
  PathReducer(ProgramPath& path, double tolerance, int linesPerPiece, size_t pointBudget);

  // Adds the pieces of block (a block's path from AppendBlockPath: one piece, or a drilling
  // block's moves).
  void Add(const ProgramPath& block);
  double tolerance() const { return tolerance_; }

 private:
  void Add(const ProgramPath& block, const PathPiece& piece);
  // Appends p to the open piece, in place of its last point where that may go.
  void Push(const float* p);
  void ReduceAgain();

  ProgramPath& path_;
  double tolerance_;
  int linesPerPiece_;
  size_t pointBudget_;
  bool open_ = false;           // the last piece may take more blocks
  std::vector<float> dropped_;  // points dropped since the open piece's last point but one
};

#endif
