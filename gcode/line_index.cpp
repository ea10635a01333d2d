// The packed line index. A line's number is step x 4 + its line ends (3 meaning "3 or
// more", the rest following as a number of its own), written 7 bits a byte, low bits
// first: a line of up to 31 characters and one line end costs one byte.
#include "gcode/line_index.h"

#include <algorithm>
#include <atomic>

namespace {

void PutNumber(std::vector<uint8_t>& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

uint64_t GetNumber(const uint8_t*& p) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = *p++;
    value |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return value;
  }
}

std::atomic<uint64_t> g_generations{0};

// The line a thread found last in an index, and where the step of the line after it is.
struct Found {
  uint64_t generation = 0;
  int line = 0;
  uint64_t start = 0;
  int64_t fileLine = 0;
  size_t nextStep = 0;
};
thread_local Found t_found;

}  // namespace

void LineIndex::Clear() {
  generation_ = ++g_generations;
  marks_.clear();
  steps_.clear();
  marks_.push_back({0, 1, 0});
  count_ = 1;
  lastStart_ = 0;
  lastFileLine_ = 1;
}

void LineIndex::Reserve(size_t lines) {
  marks_.reserve(lines / kMarkEvery + 1);
  steps_.reserve(lines + 16);
}

void LineIndex::Add(size_t step, int64_t fileLineEnds) {
  const uint64_t ends = static_cast<uint64_t>(fileLineEnds);
  PutNumber(steps_, static_cast<uint64_t>(step) * 4 + std::min<uint64_t>(ends, 3));
  if (ends >= 3) PutNumber(steps_, ends - 3);
  lastStart_ += step;
  lastFileLine_ += fileLineEnds;
  if (count_++ % kMarkEvery == 0) marks_.push_back({lastStart_, lastFileLine_, steps_.size()});
}

LineIndex::Place LineIndex::PlaceOf(int line) const {
  Found& found = t_found;
  // From the mark, or from the line found last when that lies between the mark and line.
  const bool onward = found.generation == generation_ && found.line <= line &&
                      found.line / kMarkEvery == line / kMarkEvery;
  const Mark& mark = marks_[static_cast<size_t>(line / kMarkEvery)];
  Place place = onward ? Place{found.start, found.fileLine} : Place{mark.start, mark.fileLine};
  const uint8_t* p = steps_.data() + (onward ? found.nextStep : mark.steps);
  for (int k = line - (onward ? found.line : line / kMarkEvery * kMarkEvery); k > 0; --k) {
    const uint64_t number = GetNumber(p);
    place.start += number >> 2;
    uint64_t ends = number & 3;
    if (ends == 3) ends += GetNumber(p);
    place.fileLine += static_cast<int64_t>(ends);
  }
  found = {generation_, line, place.start, place.fileLine, static_cast<size_t>(p - steps_.data())};
  return place;
}

size_t LineIndex::StartOf(int line) const { return static_cast<size_t>(PlaceOf(line).start); }

int64_t LineIndex::FileLineOf(int line) const { return PlaceOf(line).fileLine; }

int LineIndex::LineAtFileLine(int64_t fileLine) const {
  if (count_ == 0) return 0;
  // The last mark at or before fileLine, then line by line (file lines never go back).
  auto after = std::upper_bound(marks_.begin(), marks_.end(), fileLine,
                                [](int64_t f, const Mark& m) { return f < m.fileLine; });
  int line = after == marks_.begin() ? 0 : static_cast<int>(after - marks_.begin() - 1) * kMarkEvery;
  while (line + 1 < count_ && FileLineOf(line + 1) <= fileLine) ++line;
  return line;
}
