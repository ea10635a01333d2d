// The interpreter's record: the words of the block being executed and the modal state
// carried from block to block. Reals are 32-bit as stored; arithmetic on them is double.
#ifndef GCODE_INTERPRETER_STATE_H
#define GCODE_INTERPRETER_STATE_H

#include <cstdint>

struct InterpreterState {
  // Block words, written by ParseBlock (reset per block by ExecuteBlock unless noted).
  float feedWord = 0.0f;          // F, length units per minute; -1 when the block has none
  int motionMode = -1;            // 0 rapid, 1 line, 2 clockwise arc, 3 counter-clockwise arc, -1 none
  int previousMotionMode = -1;    // mode inherited by coordinate words
  int dwellCode = -1;             // 4 for G04
  int planeCode = -1;             // 17, 18, 19
  int lengthOffsetCode = -1;      // 43 for G43
  int mCode = -1;                 // last M word of the block
  int arcSpec = 0;                // 0 none, 1 radius form (R), 2 centre form (I, J, K)
  float arcOffset[3] = {0, 0, 0}; // I, J, K: centre offsets from the start point (for the
                                  // radius form, once the arc is run: the offsets R gives)
  float arcRadius = 0.0f;         // R
  int zGiven = 0;                 // the block holds a Z word
  int toolWord = 0;               // T, kept until the next T word
  int offsetWord = 0;             // H, kept until the next H word
  float pWord = 0.0f;             // P, seconds, kept until the next P word
  int modalMotionMode = -1;       // last programmed motion mode, carried over blocks without one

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
    float resumeAt[3] = {0, 0, 0};  // and the end of the last chord run
  } chords;

  // No motion mode carries into the next block: a program (or the rest of one) begins
  // afresh after a load, M30, Reset or a refused block, and coordinates alone move nothing;
  // nor does an arc left halfway.
  void ForgetMotionMode() {
    motionMode = previousMotionMode = modalMotionMode = -1;
    chords.done = 0;
  }
};

#endif
