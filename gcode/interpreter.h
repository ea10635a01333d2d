// Block parser, block execution and auxiliary functions over a Session.
#ifndef GCODE_INTERPRETER_H
#define GCODE_INTERPRETER_H

#include "gcode/block_words.h"
#include "gcode/session.h"

// Reads one block into the block words: 1 = holds a word that needs the block executed on
// its own (G00, G04, G43, M); 0 = none of those; -4 = syntax error. An F word is only
// read: block execution sees whether it changes the programmed feed.
int ParseBlock(InterpreterState& state, const char* text);
// The same in its two steps: the block read by ReadBlockWords (block_words.h), applied.
int ApplyBlockWords(InterpreterState& state, const BlockWords& words);

// Runs one block: 0 done; -1 handed back (a pending path was started, run the block again
// once motion has ended); -2 segment list full; -3 invalid arc data or G43 offset;
// -4 syntax error; -5 feed move with no feed.
// The programmed feed an F word (units per minute) sets, in units per second.
inline float FeedPerSecondOf(float feedWord) { return static_cast<float>(feedWord * (1.0 / 60.0)); }

int ExecuteBlock(Session& session, const char* text, int contouring);
// The same for a block already read.
int ExecuteBlockWords(Session& session, const BlockWords& words, int contouring);
int MoveRapid(Session& session, float x, float y, float z);
// The block's arc (G02, G03) into the planner's list, which it begins at the machine's
// position when no path is pending: one arc, or chords (gcode/arc_path.cpp). 0, or -1
// handed back (the arc does not join, or its chords go on in a new path), -2, -3.
int AddArcFromBlock(Session& session);
// True when the block's arc, its words as the interpreter holds them, would be valid from
// start (program coordinates).
bool BlockArcValidFrom(const Session& session, const float start[3]);
// When no path is pending: empties the planner's list and puts its start where the machine
// stands, or at programStart (program coordinates) when that lies within a count of it.
// True when the list goes on from programStart: the pending path's end, or that point.
bool StartSegListAt(Session& session, const float programStart[3]);
// A line to end (program coordinates) into the planner's list; AddLineSeg's result.
int AddLineTo(Session& session, const float end[3]);
void ApplyFeedrate(Session& session, float feedPerSecond);
// A program Z as the planner receives it for a segment end: with the active tool length.
float PlannerZ(const Session& session, float programZ);

// Performs an auxiliary function; 0, or -3 for an invalid tool number.
int PerformMCode(Session& session, int code);
// Shows the message of an ExecuteBlock error code.
void ReportInterpreterError(int code);

#endif
