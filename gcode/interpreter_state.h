// The interpreter's record: the words of the block being executed and the modal state
// carried from block to block. Reals are 32-bit as stored; arithmetic on them is double.
#ifndef GCODE_INTERPRETER_STATE_H
#define GCODE_INTERPRETER_STATE_H

#include <cstdint>

#include "config/machine_config.h"
#include "gcode/cycle_moves.h"

// Where a block began and the modes it was read with: enough to read the block again as
// it was read the first time, once the blocks after it have changed the modes.
struct BlockStart {
  int line = -1;                 // the program line; -1 the manual line, or none
  float at[3] = {0, 0, 0};       // its start point, program coordinates (after a G43 of
                                 // its own: under the tool length it made active)
  int motionMode = -1;           // the motion mode coordinates alone take
  LengthUnit programUnit = kUnitUnnamed;
  int incremental = 0;
  int absoluteArcCentres = 0;
  int retractToR = 0;
  float planeNormal[3] = {0, 0, 1};
};

struct InterpreterState {
  static constexpr int kMaxMWords = 8;       // M words one block may hold
  static constexpr int kMaxRefusalText = 128;

  // Block words, written by ParseBlock (reset per block by ExecuteBlock unless noted).
  float feedWord = 0.0f;          // F, length units per minute; -1 when the block has none
  int motionMode = -1;            // 0 rapid, 1 line, 2 clockwise arc, 3 counter-clockwise arc, -1 none
  int previousMotionMode = -1;    // mode inherited by coordinate words
  int dwellCode = -1;             // 4 for G04
  int planeCode = -1;             // 17, 18, 19
  int lengthOffsetCode = -1;      // 43 for G43
  int mCode = -1;                 // last M word of the block
  int arcSpec = 0;                // 0 none, 1 radius form (R), 2 centre form (I, J, K)
  float arcOffset[3] = {0, 0, 0}; // I, J, K: as written; once executed, centre offsets from
                                  // the start point in the machine's unit (for the radius
                                  // form, once the arc is run: the offsets R gives)
  float arcRadius = 0.0f;         // R: as written; once executed, in the machine's unit
  int zGiven = 0;                 // the block holds a Z word
  float axisWord[3] = {0, 0, 0};  // X, Y, Z as written, in the program's unit; block
                                  // execution turns them into target
  int axisGiven = 0;              // bit 1 << axis for each axis word of the block
  int arcGiven = 0;               // bit 1 << axis for each of I, J, K in the block
  int offsetGiven = 0;            // the block holds an H word
  int motionGiven = 0;            // the block holds a G0 to G3 word of its own
  int nonModalCode = -1;          // 28 (return home) or 53 (machine coordinates) for this block
  int mWords[kMaxMWords + 1] = {};  // the block's M words in order, then M95 for a G04;
                                    // mCode is the last M word
  int mWordCount = 0;
  char refusal[kMaxRefusalText] = {};  // why the block was refused (result -6)
  int toolWord = 0;               // T, kept until the next T word
  int offsetWord = 0;             // H, kept until the next H word
  float pWord = 0.0f;             // P, seconds, kept until the next P word
  int modalMotionMode = -1;       // last programmed motion mode, carried over blocks without one
  float spindleSpeed = 0.0f;      // S, kept until the next S word; for the operator's messages
  int spindleSpeedGiven = 0;      // an S word has been read
  int cycleWord = 0;              // G73, G80 to G83 in the block (the last of them); 0 none
  float peckWord = 0.0f;          // Q, as written
  int peckGiven = 0;
  float repeatWord = 0.0f;        // L, as written
  int repeatGiven = 0;
  int drilled = 0;                // the block drilled: cycle.block holds what it asked for

  // Modal state.
  float feedPerSecond = 0.05f;    // programmed feed, length units per second
  int rapidOverride = 100;        // percent
  int feedOverride = 100;         // percent
  int toolNumber = 0;             // tool in the spindle, 0-based (M06)
  int toolOffset = 0;             // active entry of the tool length table (G43)
  int toolDisplayChanged = 0;
  int dwellTicks = 0;             // supervisor ticks left of a dwell
  int pathPending = 0;            // segments queued in the planner, InitPath not yet called
  float planeNormal[3] = {0, 0, 1};
  float target[3] = {0, 0, 0};    // end point of the current block, program coordinates
  float previous[3] = {0, 0, 0};  // start point of the current block
  float lastRapidTarget[3] = {0, 0, 0};
  float pathEnd[3] = {0, 0, 0};   // end of the last segment put in the planner's list,
                                  // planner coordinates

  // An arc run as chords that did not all fit in one path: the block is handed back and
  // goes on with the next chord once the path has run. `done` is 0 when no arc is halfway.
  struct ChordProgress {
    int done = 0;                 // chords already run
    int motionMode = 0;           // the arc they belong to: its direction,
    float start[3] = {0, 0, 0};   // start and end (program coordinates),
    float end[3] = {0, 0, 0};
    float planeNormal[3] = {0, 0, 0};
    float resumeAt[3] = {0, 0, 0};  // and the end of the last chord run;
    float from[3] = {0, 0, 0};    // where the chords were counted from: the arc's start, or
                                  // the point a lost-motion stop left the arc at
  } chords;

  // The block being executed: where it began and the modes it was read with.
  BlockStart begun;
  // The block whose motion a lost-motion stop cut short (line -1: none). When its line runs
  // again it is read from where it began, with the modes it was read with then, and goes
  // from where the machine stands to its own end; `resuming` while it does.
  struct Interruption {
    BlockStart block;
    int homeLeg = 0;              // a G28 stopped on its way home, past the point it names
  } interrupted;
  int resuming = 0;

  // Modes a program sets (G20/G21, G90/G91, G90.1/G91.1); back to these at a load, Reset and
  // the program's end.
  LengthUnit programUnit = kUnitUnnamed;  // G20 inch, G21 mm; unnamed: the machine's unit
  int incremental = 0;            // G91: X, Y, Z move from the block's start point
  int absoluteArcCentres = 0;     // G90.1: I, J, K name the centre, not an offset from the start
  int retractToR = 0;             // G99: after each hole the tool goes back to R; G98: to the
                                  // initial level

  // The canned cycle in force (G73, G81 to G83, until G80, G0 to G3 or what forgets the
  // motion mode), and the drilling block under way: it is handed back after each move and
  // goes on with the next once the machine stands where that move ended.
  struct CannedCycle {
    static constexpr int kRGiven = 1, kBottomGiven = 2, kPeckGiven = 4;
    int code = 0;                 // 73, 81, 82, 83; 0 none
    float initialZ = 0.0f;        // program Z where the cycle began: G98's retract level
    float r = 0.0f;               // R, Z and Q as last given since then: program Z, and the
    float bottom = 0.0f;          // peck depth in the machine's unit
    float peck = 0.0f;
    int given = 0;                // which of them were given
    CycleBlock block;             // the drilling block under way, or the last one run
    int underWay = 0;             // the block was handed back after a move
    uint32_t wordsKey = 0;        // its words, to know it when it runs again
    CycleWalk walk;               // after the move started last,
    CycleMove last;               // which was this one
  } cycle;

  // G28 through a point: the first leg went to homeVia (counts); the block's second run goes
  // on home from there.
  int homeViaSet = 0;
  int32_t homeViaCounts[3] = {0, 0, 0};
  float homeVia[3] = {0, 0, 0};   // program coordinates of the point passed, once the block is done
  int homeViaUsed = 0;            // the block went home through homeVia

  // The block of the current line was handed back halfway (a drilling block between its
  // moves, an arc between its paths, G28 past its first leg): the motion under way is its
  // own, not the line's before.
  bool BlockUnderWay() const { return cycle.underWay || chords.done > 0 || homeViaSet; }

  // No motion mode carries into the next block: a program (or the rest of one) begins
  // afresh after a load, M30, Reset or a refused block, and coordinates alone move nothing;
  // nor does an arc left halfway, a canned cycle or a drilling block under way.
  void ForgetMotionMode() {
    motionMode = previousMotionMode = modalMotionMode = -1;
    chords.done = 0;
    cycle.code = 0;
    cycle.given = 0;
    cycle.underWay = 0;
  }
  // A program's modes as at its start: no motion mode and no canned cycle, absolute moves
  // and offsets for arc centres, the machine's unit, retracts to the initial level.
  void ResetProgramModes() {
    ForgetMotionMode();
    programUnit = kUnitUnnamed;
    incremental = 0;
    absoluteArcCentres = 0;
    retractToR = 0;
    homeViaSet = 0;
    interrupted.block.line = -1;
  }
};

#endif
