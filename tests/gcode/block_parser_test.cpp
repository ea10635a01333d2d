// The block parser over a table of blocks: each case gives the result and how the block
// words differ from the state before; every other field must be left alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gcode/interpreter.h"

namespace {

// The state as ExecuteBlock leaves it before parsing, after a G01 block that ended at
// (7, 8, 9), with T3 H2 P0.5 given earlier.
InterpreterState BeforeBlock() {
  // Fields not set below keep the values the type itself starts with. Expected and actual state
  // both come from this function, so a field the parser must not touch compares equal.
  InterpreterState s;
  // -1 stands for no F word, which keeps a block without F apart from one with F0: that row
  // expects 0 here, all rows without F expect -1.
  s.feedWord = -1.0f;
  // Rows with a coordinate but no motion word, such as "X1 (Y2", expect motionMode 1 because of
  // this value.
  s.previousMotionMode = 1;
  // -1 means that no motion mode has been chosen yet. Blocks without motion word or coordinate,
  // such as "G18" or "R1.5", must leave it so.
  s.motionMode = -1;
  // Three different values other than zero, so that a parser writing axis words into the target,
  // or mixing up axes, is noticed.
  s.target[0] = 7.0f;
  s.target[1] = 8.0f;
  s.target[2] = 9.0f;
  // Tool, offset and P values outlive their block: "G4" without P still expects pWord 0.5, and
  // "G18" still expects tool 3 and offset 2.
  s.toolWord = 3;
  s.offsetWord = 2;
  s.pWord = 0.5f;
  return s;
}

// An axis word of the block: as written, and the axis marked given (Z also as zGiven).
void Axis(InterpreterState& s, int axis, float value) {
  s.axisWord[axis] = value;
  // Bits 1, 2 and 4 stand for X, Y and Z, so "X1 ) Y2 ( Z3" ends with 5. The bit, not the value,
  // tells X0 from no X at all.
  s.axisGiven |= 1 << axis;
  if (axis == 2) s.zGiven = 1;
}

// An M word of the block: the last one is mCode.
void M(InterpreterState& s, int code) {
  s.mCode = code;
  // Codes are kept in the order written: "M03 M05" gives the list 3, 5, a count of 2 and mCode 5.
  // A row may add eight at most, since the parser refuses a ninth.
  s.mWords[s.mWordCount++] = code;
}

// A centre offset of the block (I, J or K).
void Centre(InterpreterState& s, int axis, float value) {
  s.arcOffset[axis] = value;
  s.arcGiven |= 1 << axis;
  // 2 marks the centre form and 1, set by the rows with R, the radius form. The form that comes
  // first in a block holds; a word of the other form is refused with -4 and leaves no trace, as in
  // "K2 R1".
  s.arcSpec = 2;
}

// Compares field by field with EXPECT, so one run reports all the differences of a block, and the
// trace names the block. A new field of the state is checked only once it is added here. The
// refusal text is not compared; the test of refused constructs does that itself.
void ExpectSameWords(const InterpreterState& want, const InterpreterState& got, const std::string& block) {
  SCOPED_TRACE("block: " + block);
  // Floats are compared exactly, not within a tolerance, so the parser must round as the compiler
  // does: 123456789.125 has to become 123456792, the nearest float.
  EXPECT_EQ(want.feedWord, got.feedWord);
  EXPECT_EQ(want.motionMode, got.motionMode);
  EXPECT_EQ(want.previousMotionMode, got.previousMotionMode);
  EXPECT_EQ(want.dwellCode, got.dwellCode);
  EXPECT_EQ(want.planeCode, got.planeCode);
  EXPECT_EQ(want.lengthOffsetCode, got.lengthOffsetCode);
  EXPECT_EQ(want.mCode, got.mCode);
  EXPECT_EQ(want.arcSpec, got.arcSpec);
  EXPECT_EQ(want.arcRadius, got.arcRadius);
  EXPECT_EQ(want.zGiven, got.zGiven);
  EXPECT_EQ(want.toolWord, got.toolWord);
  EXPECT_EQ(want.offsetWord, got.offsetWord);
  EXPECT_EQ(want.pWord, got.pWord);
  EXPECT_EQ(want.axisGiven, got.axisGiven);
  EXPECT_EQ(want.arcGiven, got.arcGiven);
  EXPECT_EQ(want.offsetGiven, got.offsetGiven);
  EXPECT_EQ(want.nonModalCode, got.nonModalCode);
  EXPECT_EQ(want.programUnit, got.programUnit);
  EXPECT_EQ(want.incremental, got.incremental);
  EXPECT_EQ(want.absoluteArcCentres, got.absoluteArcCentres);
  EXPECT_EQ(want.spindleSpeed, got.spindleSpeed);
  EXPECT_EQ(want.mWordCount, got.mWordCount);
  // Stops at the shorter list, so that differing counts, already reported by the line before, do
  // not lead to comparing entries that one side never filled.
  for (int i = 0; i < want.mWordCount && i < got.mWordCount; ++i) EXPECT_EQ(want.mWords[i], got.mWords[i]);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(want.arcOffset[axis], got.arcOffset[axis]) << "axis " << axis;
    EXPECT_EQ(want.axisWord[axis], got.axisWord[axis]) << "axis " << axis;
    EXPECT_EQ(want.target[axis], got.target[axis]) << "axis " << axis;  // left to execution
  }
}

// In the table, result 1 goes with blocks that hold a G0, G4, G28, G43 or M word, even when a
// later word overrides it as in "G00 G01 X1". 0 goes with the other accepted blocks and -4 with
// the malformed ones.
struct Case {
  std::string block;
  int result;
  // An empty function says that the block changes no compared field. For a result of -4 it applies
  // the words before the refused one: "T5 X(" still sets the tool to 5.
  std::function<void(InterpreterState&)> change;  // from BeforeBlock() to the expected state
};

// Each "N1 " is one word to the parser and changes nothing else, so it fills a block up to the
// limit of 40 words without touching the expected state.
std::string Words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "N1 ";
  return text;
}

// Rows near the word limit depend on exact counts. "X1 R1 I1 " plus 37 fillers makes 40 words, so
// I1 is refused but X1 and R1 stay; with 38 fillers the 41st word voids the whole block, although
// it stands after the refused one. Words inside parentheses do not count.
const Case kCases[] = {
    {"G1X2Y3", 0, [](auto& s) { s.motionMode = 1; Axis(s, 0, 2); Axis(s, 1, 3); }},
    {"G01 X1 (MOVE X2)", 0, [](auto& s) { s.motionMode = 1; Axis(s, 0, 1); }},
    {"((A) X5) Y2", 0, [](auto& s) { s.motionMode = 1; Axis(s, 1, 2); }},
    {"X1 (Y2", 0, [](auto& s) { s.motionMode = 1; Axis(s, 0, 1); }},
    {"X1 ) Y2", 0, [](auto& s) { s.motionMode = 1; Axis(s, 0, 1); }},
    {"g01 x1", 0, [](auto& s) { s.motionMode = 1; Axis(s, 0, 1); }},  // lower case reads as capitals
    {"G1 X1 ; retract Z2", 0, [](auto& s) { s.motionMode = 1; Axis(s, 0, 1); }},
    {"(a ; in parentheses) X1", 0, [](auto& s) { s.motionMode = 1; Axis(s, 0, 1); }},
    {";X1", 0, [](auto&) {}},
    {"%", 0, [](auto&) {}},
    {"O1000 (PROGRAM NAME)", 0, [](auto&) {}},
    {"o0010 G0 X1", 1, [](auto& s) { s.motionMode = 0; Axis(s, 0, 1); }},
    {"", 0, [](auto&) {}},
    {"   ", 0, [](auto&) {}},
    {"N10 G00 X0 S1000", 1, [](auto& s) { s.motionMode = 0; Axis(s, 0, 0); s.spindleSpeed = 1000; s.spindleSpeedGiven = 1; }},
    {"X", -4, [](auto&) {}},
    {"X(1)", -4, [](auto&) {}},
    {"GX1", -4, [](auto&) {}},
    {"G02 X1 Y1 I0.5 R2", -4,
     [](auto& s) { s.motionMode = 2; Axis(s, 0, 1); Axis(s, 1, 1); Centre(s, 0, 0.5f); }},
    {"G02 X1 Y1 R2 I0.5", -4,
     [](auto& s) { s.motionMode = 2; Axis(s, 0, 1); Axis(s, 1, 1); s.arcRadius = 2; s.arcSpec = 1; }},
    {"G01.0 G20 G91 G90.1 X1", 0,
     [](auto& s) { s.motionMode = 1; Axis(s, 0, 1); s.programUnit = kUnitInch; s.incremental = 1; s.absoluteArcCentres = 1; }},
    {"G21 G90 G91.1", 0, [](auto& s) { s.programUnit = kUnitMm; }},
    {"G53 G0 Z0", 1, [](auto& s) { s.nonModalCode = 53; s.motionMode = 0; Axis(s, 2, 0); }},
    {"G28 G91 Z0.", 1, [](auto& s) { s.nonModalCode = 28; s.incremental = 1; s.motionMode = 1; Axis(s, 2, 0); }},
    {"G54 G17 G40 G49 G80 G94 G64 G61.1 G98", 0, [](auto& s) { s.planeCode = 17; }},
    {"M03 M05", 1, [](auto& s) { M(s, 3); M(s, 5); }},
    {"M3.5", 1, [](auto& s) { M(s, 3); }},
    {"M3X1", 1, [](auto& s) { M(s, 3); s.motionMode = 1; Axis(s, 0, 1); }},
    {"M6 T2 M3 S12000 M8", 1, [](auto& s) { M(s, 6); s.toolWord = 2; M(s, 3); s.spindleSpeed = 12000; s.spindleSpeedGiven = 1; M(s, 8); }},
    {"M1 M2 M3 M4 M5 M6 M7 M8", 1, [](auto& s) { for (int m = 1; m <= 8; ++m) M(s, m); }},
    {"G43 H5", 1, [](auto& s) { s.lengthOffsetCode = 43; s.offsetWord = 5; s.offsetGiven = 1; }},
    {"G00 G01 X1", 1, [](auto& s) { s.motionMode = 1; Axis(s, 0, 1); }},
    {"X1 G00 Y1", 1, [](auto& s) { s.motionMode = 0; Axis(s, 0, 1); Axis(s, 1, 1); }},
    {"F0", 0, [](auto& s) { s.feedWord = 0; }},  // F is read; execution judges the feed
    {"F30.5", 0, [](auto& s) { s.feedWord = 30.5f; }},
    {"X1E2", 0, [](auto& s) { s.motionMode = 1; Axis(s, 0, 100); }},
    {"X 1.5 Y+.25 Z-2.", 0,
     [](auto& s) { s.motionMode = 1; Axis(s, 0, 1.5f); Axis(s, 1, 0.25f); Axis(s, 2, -2); }},
    {"X1e", 0, [](auto& s) { s.motionMode = 1; Axis(s, 0, 1); }},
    {"T5 X(", -4, [](auto& s) { s.toolWord = 5; }},
    {"G04 P1.5", 1, [](auto& s) { s.dwellCode = 4; s.pWord = 1.5f; }},
    {"G4", 1, [](auto& s) { s.dwellCode = 4; }},
    {"G18", 0, [](auto& s) { s.planeCode = 18; }},
    {"G17 G19", 0, [](auto& s) { s.planeCode = 19; }},
    {"G03 X1 J-0.5", 0,
     [](auto& s) { s.motionMode = 3; Axis(s, 0, 1); Centre(s, 1, -0.5f); }},
    {"K2 R1", -4, [](auto& s) { Centre(s, 2, 2); }},
    {"R1.5", 0, [](auto& s) { s.arcRadius = 1.5f; s.arcSpec = 1; }},
    {"T-1 H21", 0, [](auto& s) { s.toolWord = -1; s.offsetWord = 21; s.offsetGiven = 1; }},
    {"DELNOQ", 0, [](auto&) {}},
    {"O", 0, [](auto&) {}},
    {"M99999999999", -4, [](auto&) {}},
    {"M2147483647", 1, [](auto& s) { M(s, 2147483647); }},
    {"X1e39", -4, [](auto&) {}},
    {"F.", -4, [](auto&) {}},
    {Words(40), 0, [](auto&) {}},
    {Words(40) + "(" + Words(5) + ")", 0, [](auto&) {}},
    {Words(40) + "T9", -4, [](auto&) {}},  // a 41st word: nothing of the block is taken
    // An exponent's "E" counts as a word of its own.
    {Words(38) + "X1E2", 0, [](auto& s) { s.motionMode = 1; Axis(s, 0, 100); }},
    {Words(39) + "X1E2", -4, [](auto&) {}},
    // A refused word keeps the words before it, unless the block holds a 41st word.
    {"X1 R1 I1 " + Words(37), -4,
     [](auto& s) { s.motionMode = 1; Axis(s, 0, 1); s.arcRadius = 1; s.arcSpec = 1; }},
    {"X1 R1 I1 " + Words(38), -4, [](auto&) {}},
    {"T5 X " + Words(38), -4, [](auto& s) { s.toolWord = 5; }},
    {"T5 X " + Words(39), -4, [](auto&) {}},
    // After an unmatched ")" only a "(" brings words back.
    {"X1 ) Y2 ( Z3", 0, [](auto& s) { s.motionMode = 1; Axis(s, 0, 1); Axis(s, 2, 3); }},
    // Blanks and a sign may stand between a letter and its digits, not after the sign.
    {"X -1.5 Y\t+2", 0, [](auto& s) { s.motionMode = 1; Axis(s, 0, -1.5f); Axis(s, 1, 2); }},
    {"X - 1.5", -4, [](auto&) {}},
    // Numbers too long for the short conversion.
    {"X-000000000001.50000000000 Y123456789.125", 0,
     [](auto& s) { s.motionMode = 1; Axis(s, 0, -1.5f); Axis(s, 1, 123456789.125f); }},
};

TEST(ParseBlock, TableOfBlocks) {
  for (const Case& c : kCases) {
    // Both states are made anew for each row, so no row depends on the one before and rows can be
    // added or moved freely.
    InterpreterState got = BeforeBlock();
    InterpreterState want = BeforeBlock();
    c.change(want);
    EXPECT_EQ(ParseBlock(got, c.block.c_str()), c.result) << "block: " << c.block;
    ExpectSameWords(want, got, c.block);
  }
}

// Constructs the console does not carry out refuse the whole block (-6), none of its words
// taken, with a message that names the construct as written.
TEST(ParseBlock, RefusedConstructsAreNamed) {
  // Expected messages are raw strings because they contain quotes. Such a literal ends at the
  // first closing parenthesis followed directly by a quote, so a message containing that pair
  // needs a delimiter of its own.
  struct Refusal {
    const char* block;
    const char* message;
  };
  // The quoted text keeps the case and spacing of the block. A long construct is cut after 24
  // characters and gets three dots, as in the last row. The M row has eight accepted codes before
  // M0, which is the one named.
  const Refusal cases[] = {
      {"G41 D1 X1", R"(Not supported here: "G41" (cutter compensation))"},
      {"g42.1", R"(Not supported here: "g42.1" (cutter compensation))"},
      {"T3 G93 X1", R"(Not supported here: "G93" (inverse-time feed))"},
      {"G95", R"(Not supported here: "G95" (feed per revolution))"},
      {"G10 L2 P1 X0", R"(Not supported here: "G10" (offsets and tool data written by the program))"},
      {"G92 X0 Y0", R"(Not supported here: "G92" (coordinate system offsets))"},
      {"G28.1", R"(Not supported here: "G28.1" (storing the home position))"},
      {"G30 G91 Z0", R"(Not supported here: "G30" (a second home position))"},
      {"G30.1", R"(Not supported here: "G30.1" (storing a second home position))"},
      {"G55", R"(Not supported here: "G55" (the console has one work offset: G54, its origin))"},
      {"G59.3", R"(Not supported here: "G59.3" (the console has one work offset: G54, its origin))"},
      {"G38.2 Z-1 F10", R"(Not supported here: "G38.2" (probing))"},
      {"G01.5 X1", R"(Not supported here: "G01.5")"},
      {"G12", R"(Not supported here: "G12")"},
      {"G-1", R"(Not supported here: "G-1")"},
      {"G99999", R"(Not supported here: "G99999")"},
      {"#1 = 5", R"(Not supported here: "#1" (parameters))"},
      {"G1 X#1 Y2", R"(Not supported here: "X#1" (parameters))"},
      {"G1 X#<depth>", R"(Not supported here: "X#<depth>" (parameters))"},
      {"G1 X [1 + #2]", R"(Not supported here: "X [1 + #2]" (expressions))"},
      {"G1 Z-[0.5]", R"(Not supported here: "Z-[0.5]" (expressions))"},
      {"o100 sub", R"(Not supported here: "o100 sub" (subprograms, loops and conditions))"},
      {"O100 CALL", R"(Not supported here: "O100 CALL" (subprograms, loops and conditions))"},
      {"o<pocket> endsub", R"(Not supported here: "o<pocket> endsub" (subprograms, loops and conditions))"},
      {"M98 P1000", R"(Not supported here: "M98" (subprograms, loops and conditions))"},
      {"M99", R"(Not supported here: "M99" (subprograms, loops and conditions))"},
      {"G1 X1 A90", R"(Not supported here: "A90" (there is no A axis))"},
      {"w-1.5", R"(Not supported here: "w-1.5" (there is no W axis))"},
      {"M3 M4 M5 M7 M8 M9 M21 M22 M0", R"(Not supported here: "M0" (more than 8 M codes on one line))"},
      {"G1 X#123456789012345678901234567890", R"(Not supported here: "X#1234567890123456789012..." (parameters))"},
  };
  for (const Refusal& c : cases) {
    InterpreterState got = BeforeBlock();
    EXPECT_EQ(ParseBlock(got, c.block), -6) << c.block;
    EXPECT_STREQ(got.refusal, c.message) << c.block;
    std::string block = c.block;
    got.refusal[0] = '\0';
    // Unlike -4, a refusal with -6 also drops the words before the construct: after "G1 X1 A90"
    // motionMode is still -1 and X is not marked as given.
    ExpectSameWords(BeforeBlock(), got, block);
  }
}

TEST(ParseBlock, CoordinatesWithoutMotionWordInheritThePreviousMode) {
  InterpreterState s = BeforeBlock();
  // With no earlier mode to inherit, the coordinate is still accepted and motionMode stays -1; the
  // parser does not refuse the block for it.
  s.previousMotionMode = -1;
  EXPECT_EQ(ParseBlock(s, "X1"), 0);
  EXPECT_EQ(s.motionMode, -1);
  // Set back by hand because the same state is parsed into twice: inheriting is for a block that
  // starts without a motion mode.
  s.motionMode = -1;
  // Arc modes are inherited like straight ones. The parser accepts Y1 without centre or radius
  // here; an arc lacking both is turned down only when the block executes, with -3.
  s.previousMotionMode = 3;
  EXPECT_EQ(ParseBlock(s, "Y1"), 0);
  EXPECT_EQ(s.motionMode, 3);
}

}  // namespace
