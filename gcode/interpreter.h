// Block parser, block execution and auxiliary functions over a Session.
#ifndef GCODE_INTERPRETER_H
#define GCODE_INTERPRETER_H

#include <cstdint>

#include "gcode/block_words.h"
#include "gcode/session.h"

// Reads one block into the block words: 1 = holds a word that needs the block executed on
// its own (G00, G04, G28, G43, a canned cycle, M); 0 = none of those; -4 = syntax error;
// -6 = refused construct (state.refusal says which). An F word is only read: block
// execution sees whether it changes the programmed feed. G20/G21, G90/G91, G90.1/G91.1
// and G98/G99 set their modes here; X, Y, Z are kept as written until the block executes.
int ParseBlock(InterpreterState& state, const char* text);
// The same in its two steps: the block read by ReadBlockWords (block_words.h), applied.
int ApplyBlockWords(InterpreterState& state, const BlockWords& words);

// The per-block reset before a block is read: per-block words cleared, the motion mode
// carried over, the start point taken from the last target.
void BeginBlock(InterpreterState& state);

// Runs one block: 0 done; -1 handed back (a pending path was started, or the first leg of
// G28 through a point; run the block again once motion has ended); -2 segment list full;
// -3 invalid arc data; -4 syntax error; -5 feed move with no feed; -6 refused
// (session.interp.refusal holds the message).
// The programmed feed of a feed per minute (machine units), in units per second.
inline float FeedPerSecondOf(double feedPerMinute) { return static_cast<float>(feedPerMinute * (1.0 / 60.0)); }

// A length written in the program (the unit G20/G21 chose) in the machine's unit. Without
// a machine unit ("units:" absent), or before G20/G21, lengths are taken as written.
double ToMachineUnit(const Session& session, double value);
// One coordinate word of the block on an axis, in program coordinates of the machine's
// unit: absolute, or with G91 from the block's start point.
float ProgramCoordinate(const Session& session, int axis, float word);
// The block's X, Y, Z words into target (axes without a word stay at the start point;
// G53 names machine coordinates), and I, J, K and R into the machine's unit (I, J, K as
// offsets from the start point, also after G90.1).
void ResolveBlockPositions(Session& session);

// -1 is also a drilling block handed back after each of its moves.
int ExecuteBlock(Session& session, const char* text, int contouring);
// Where a block refused for a construct it holds (result -6 from the read) meant to go: its
// other words taken as if it ran, after ExecuteBlockWords refused it. False when it names no
// move. Leaves the interpreter as it was.
bool RefusedBlockEnd(Session& session, const BlockWords& words, float end[3]);
// The same for a block already read, of program line `line` (-1: no program line).
int ExecuteBlockWords(Session& session, const BlockWords& words, int contouring, int line = -1);
int MoveRapid(Session& session, float x, float y, float z);
// Starts the segments in the planner's list as one path (InitPath, motionState 1) and
// notes its last point as the motion's target.
void StartPath(Session& session);
// A planner coordinate (program coordinates, Z with the tool length) in counts, as the
// planner converts its points: (coordinate + origin) x scale, truncated toward zero.
int32_t PlannerCounts(const Session& session, int axis, float plannerCoordinate);
// The block's arc (G02, G03) into the planner's list, which it begins at the machine's
// position when no path is pending: one arc, or chords (gcode/arc_path.cpp). 0, or -1
// handed back (the arc does not join, or its chords go on in a new path), -2, -3.
int AddArcFromBlock(Session& session);
// Resolves the block's positions (ResolveBlockPositions) from the start of its arc when it
// is an arc left halfway by a stop between its paths of chords, run again with the machine
// where the last of them ended; false, with nothing changed, for any other block.
bool ResolveFromArcStart(Session& session);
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
// Where the axis is commanded to stand, in counts: actual position plus following error.
int64_t CommandedCounts(const Session& session, int axis);
// Where the machine is commanded to stand, in program coordinates.
void CommandedProgramPoint(const Session& session, float point[3]);
// A program Z as the planner receives it for a segment end: with the active tool length.
float PlannerZ(const Session& session, float programZ);

// The blocks of the motion under way (motion_blocks.cpp). A block's execution begins with
// NoteBlockStart (line: its program line, -1 for the manual line), then
// ReadFromInterruptedStart puts its start and modes back to where it began when it is the
// block a lost-motion stop cut short (true then). A point-to-point move, a list cleared
// and every segment added are noted as they happen.
void NoteBlockStart(Session& session, int line);
bool ReadFromInterruptedStart(InterpreterState& state);
void NotePointMove(Session& session);
void NotePathStart(Session& session, const float start[3]);
// A segment of the planner's list at index: its end, and for an arc its centre and normal
// (null for a line), in planner coordinates.
void NoteSegment(Session& session, int index, const float end[3], const float* centre, const float* normal);
// The segment of the path in the record that a stop at `stopped` (planner coordinates)
// stopped in: the nearest among those streamed, the earliest within asNear of it.
int SegmentStoppedIn(const MotionBlocks& blocks, const double stopped[3], double asNear);
// At a lost-motion stop, with the axes commanded to `stopped` (counts): the block whose
// motion was under way (a point-to-point move, or the path) becomes the interrupted block.
// Its program line, or -1 when the motion came from none (the manual line).
int NoteInterruptedBlock(Session& session, int pointMove, const int64_t stopped[3]);
// Runs line `line` of the program as ExecuteBlock runs a block; the line a lost-motion stop
// cut short runs from where the machine stands to its own end, its words read from where
// it began.
int ExecuteProgramLine(Session& session, int line, int contouring);

// Canned drilling cycles (canned_cycle.cpp).
// Whether the block drills: a cycle in force after its words (G80 and G0 to G3 end one)
// and an X, Y, Z or R word of its own.
bool BlockDrills(const InterpreterState& state);
// The block's cycle words: G73, G81 to G83 begin a cycle (its initial level the Z the
// block starts at) or change the one in force; G80 and G0 to G3 end it. 0, or -6 for a
// cycle word beside G0 to G3 or G28.
int ApplyCycleMode(Session& session);
// Runs a drilling block one move at a time: -1 after each move is started (run the block
// again once motion has ended), 0 once the machine has reached the end of its last move;
// -5 no feed; -6 refused (its words, or the tool moved off the cycle's moves meanwhile).
// wordsKey tells the block that runs again from another one.
int ExecuteCycleBlock(Session& session, uint32_t wordsKey);
uint32_t WordsKeyOf(const BlockWords& words);

// Performs an auxiliary function; 0, or -3 for an invalid tool number.
int PerformMCode(Session& session, int code);
// Performs every M word of the block just executed, in the order controllers use: tool
// change, spindle, coolant, contouring and dwell, then stop or end. The operator's
// requests come in one message, one a line. 0, or -3 for an invalid tool number.
int PerformMCodes(Session& session);
// Supervisor ticks a dwell of the given seconds waits: toward zero, none when negative.
int DwellTicksOf(const Session& session, double seconds);
// Whether the block just executed ends the program (M2, M30).
bool EndsProgram(const InterpreterState& state);
// Shows the message of an ExecuteBlock error code; the second form also shows refusals.
void ReportInterpreterError(int code);
void ReportInterpreterError(const Session& session, int code);

#endif
