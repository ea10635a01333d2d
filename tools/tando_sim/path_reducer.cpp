// Reduction of a programmed path, piece by piece, as it is made.
#include "tools/tando_sim/path_reducer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kMostDropped = 64;  // points dropped in a row; then one is kept
constexpr int kMostPasses = 40;

// The segment a-b, to measure how far points lie from it (squared, in program units).
struct Segment {
  Segment(const float* a, const float* b) : a(a) {
    for (int i = 0; i < 3; ++i) {
      ab[i] = double{b[i]} - a[i];
      length2 += ab[i] * ab[i];
    }
  }
  double Distance2(const float* p) const {
    double ap[3], along = 0;
    for (int i = 0; i < 3; ++i) {
      ap[i] = double{p[i]} - a[i];
      along += ab[i] * ap[i];
    }
    const double t = length2 > 0 ? std::clamp(along / length2, 0.0, 1.0) : 0.0;
    double d = 0;
    for (int i = 0; i < 3; ++i) d += (ap[i] - t * ab[i]) * (ap[i] - t * ab[i]);
    return d;
  }
  const float* a;
  double ab[3]{};
  double length2 = 0;
};

bool Joins(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

}  // namespace

PathReducer::PathReducer(ProgramPath& path, double tolerance, int linesPerPiece, size_t pointBudget)
    : path_(path), tolerance_(tolerance), linesPerPiece_(std::max(1, linesPerPiece)),
      pointBudget_(pointBudget) {
  path_.reduced = true;
  dropped_.reserve(3 * kMostDropped);
}

void PathReducer::Add(const ProgramPath& block) {
  for (const PathPiece& piece : block.pieces) Add(block, piece);
}

void PathReducer::Add(const ProgramPath& block, const PathPiece& piece) {
  const float* p = block.points.data() + 3 * piece.first;
  int from = 0;
  PathPiece* last = open_ ? &path_.pieces.back() : nullptr;
  const bool joins = last && last->rapid == piece.rapid && piece.line - last->line < linesPerPiece_ &&
                     Joins(path_.points.data() + path_.points.size() - 3, p);
  if (joins) {
    from = 1;  // its start is the piece's end
  } else {
    path_.pieces.push_back({piece.line, piece.rapid, static_cast<int>(path_.points.size() / 3), 0});
    dropped_.clear();
    open_ = true;
  }
  for (int k = from; k < piece.count; ++k) Push(p + 3 * k);
  if (path_.points.size() / 3 <= pointBudget_) return;
  // Down to three quarters of the budget, the tolerance doubled each pass (40 passes are a
  // factor of 10^12: beyond any machine). A path of more pieces than that holds cannot go
  // lower: the budget grows instead, so that the next pass is as far off.
  for (int pass = 0; pass < kMostPasses && path_.points.size() / 3 > pointBudget_ * 3 / 4; ++pass) ReduceAgain();
  if (path_.points.size() / 3 > pointBudget_ * 3 / 4) pointBudget_ = path_.points.size() / 3 * 2;
}

void PathReducer::Push(const float* p) {
  PathPiece& piece = path_.pieces.back();
  std::vector<float>& points = path_.points;
  if (piece.count >= 2 && dropped_.size() < 3 * kMostDropped) {
    const float* kept = points.data() + points.size() - 6;  // the last point but one
    const float* last = kept + 3;
    const Segment segment(kept, p);
    const double tolerance2 = tolerance_ * tolerance_;
    bool near = segment.Distance2(last) <= tolerance2;
    for (size_t i = 0; near && i < dropped_.size(); i += 3) near = segment.Distance2(&dropped_[i]) <= tolerance2;
    if (near) {
      dropped_.insert(dropped_.end(), last, last + 3);
      std::copy(p, p + 3, points.end() - 3);
      return;
    }
  }
  dropped_.clear();
  points.insert(points.end(), p, p + 3);
  ++piece.count;
}

// Every piece's points reduced again at twice the tolerance, in place.
void PathReducer::ReduceAgain() {
  tolerance_ *= 2;
  std::vector<PathPiece> pieces;
  pieces.swap(path_.pieces);
  std::vector<float> points;
  points.swap(path_.points);
  path_.pieces.reserve(pieces.size());
  path_.points.reserve(points.size());
  for (const PathPiece& piece : pieces) {
    path_.pieces.push_back({piece.line, piece.rapid, static_cast<int>(path_.points.size() / 3), 0});
    dropped_.clear();
    for (int k = 0; k < piece.count; ++k) Push(&points[3 * static_cast<size_t>(piece.first + k)]);
  }
  dropped_.clear();  // the open piece starts its drops afresh
}
