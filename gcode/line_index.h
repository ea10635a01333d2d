// Where each line of the loaded program starts in its text, and which line of the file it
// came from, in about a byte a line: a program of short lines keeps its index well below
// the size of its text, however many lines it has.
//
// Line k >= 1 is stored as the step from line k - 1's start to its own and the number of
// the file's line ends in between (the loader skips empty lines, so that is often more
// than one), packed into one variable-length number. Every 32nd line is also marked with
// its start and file line in full, so that any line is found by reading at most 31 steps;
// and each thread remembers the line it found last, so that the next line (a run, a scan,
// the listing) costs one step.
#ifndef GCODE_LINE_INDEX_H
#define GCODE_LINE_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

class LineIndex {
 public:
  // Line 0 at offset 0, on file line 1.
  void Clear();
  // The next line starts step bytes after the last one, fileLineEnds line ends further on.
  void Add(size_t step, int64_t fileLineEnds);
  // The storage for about `lines` lines, asked for at once.
  void Reserve(size_t lines);

  int count() const { return count_; }
  int64_t lastFileLine() const { return lastFileLine_; }
  size_t StartOf(int line) const;
  int64_t FileLineOf(int line) const;  // 1-based
  // The last line that starts on or before the file's line fileLine (1-based); 0 for none.
  int LineAtFileLine(int64_t fileLine) const;
  size_t bytes() const { return marks_.capacity() * sizeof(Mark) + steps_.capacity(); }

 private:
  static constexpr int kMarkEvery = 32;
  struct Mark {
    uint64_t start;     // of the marked line
    int64_t fileLine;   // its file line
    uint64_t steps;     // where the step of the line after it begins in steps_
  };
  struct Place {
    uint64_t start;
    int64_t fileLine;
  };
  Place PlaceOf(int line) const;

  // Tells one index's contents from any other's, for what a thread remembers.
  uint64_t generation_ = 0;

  std::vector<Mark> marks_;      // of lines 0, 32, 64, ...
  std::vector<uint8_t> steps_;   // lines 1, 2, ...: 7 bits a byte, the high bit "more"
  int count_ = 0;
  uint64_t lastStart_ = 0;
  int64_t lastFileLine_ = 1;
};

#endif
