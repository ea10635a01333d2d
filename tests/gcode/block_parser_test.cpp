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
  InterpreterState s;
  s.feedWord = -1.0f;
  s.previousMotionMode = 1;
  s.motionMode = -1;
  s.target[0] = 7.0f;
  s.target[1] = 8.0f;
  s.target[2] = 9.0f;
  s.toolWord = 3;
  s.offsetWord = 2;
  s.pWord = 0.5f;
  return s;
}

void ExpectSameWords(const InterpreterState& want, const InterpreterState& got, const std::string& block) {
  SCOPED_TRACE("block: " + block);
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
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(want.arcOffset[axis], got.arcOffset[axis]) << "axis " << axis;
    EXPECT_EQ(want.target[axis], got.target[axis]) << "axis " << axis;
  }
}

struct Case {
  std::string block;
  int result;
  std::function<void(InterpreterState&)> change;  // from BeforeBlock() to the expected state
};

std::string Words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "N1 ";
  return text;
}

const Case kCases[] = {
    {"G1X2Y3", 0, [](auto& s) { s.motionMode = 1; s.target[0] = 2; s.target[1] = 3; }},
    {"G01 X1 (MOVE X2)", 0, [](auto& s) { s.motionMode = 1; s.target[0] = 1; }},
    {"((A) X5) Y2", 0, [](auto& s) { s.motionMode = 1; s.target[1] = 2; }},
    {"X1 (Y2", 0, [](auto& s) { s.motionMode = 1; s.target[0] = 1; }},
    {"X1 ) Y2", 0, [](auto& s) { s.motionMode = 1; s.target[0] = 1; }},
    {"g01 x1", 0, [](auto&) {}},
    {"", 0, [](auto&) {}},
    {"   ", 0, [](auto&) {}},
    {"N10 G00 X0 S1000", 1, [](auto& s) { s.motionMode = 0; s.target[0] = 0; }},
    {"X", -4, [](auto&) {}},
    {"X(1)", -4, [](auto&) {}},
    {"GX1", -4, [](auto&) {}},
    {"G02 X1 Y1 I0.5 R2", -4,
     [](auto& s) { s.motionMode = 2; s.target[0] = 1; s.target[1] = 1; s.arcOffset[0] = 0.5f; s.arcSpec = 2; }},
    {"G02 X1 Y1 R2 I0.5", -4,
     [](auto& s) { s.motionMode = 2; s.target[0] = 1; s.target[1] = 1; s.arcRadius = 2; s.arcSpec = 1; }},
    {"G01.5", 0, [](auto& s) { s.motionMode = 1; }},
    {"G20 G90 X1", 0, [](auto& s) { s.motionMode = 1; s.target[0] = 1; }},
    {"G-7 G999", 0, [](auto&) {}},
    {"M03 M05", 1, [](auto& s) { s.mCode = 5; }},
    {"M3.5", 1, [](auto& s) { s.mCode = 3; }},
    {"M3X1", 1, [](auto& s) { s.mCode = 3; s.motionMode = 1; s.target[0] = 1; }},
    {"G00 G01 X1", 1, [](auto& s) { s.motionMode = 1; s.target[0] = 1; }},
    {"X1 G00 Y1", 1, [](auto& s) { s.motionMode = 0; s.target[0] = 1; s.target[1] = 1; }},
    {"F0", 0, [](auto& s) { s.feedWord = 0; }},  // F is read; execution judges the feed
    {"F30.5", 0, [](auto& s) { s.feedWord = 30.5f; }},
    {"X1E2", 0, [](auto& s) { s.motionMode = 1; s.target[0] = 100; }},
    {"X 1.5 Y+.25 Z-2.", 0,
     [](auto& s) { s.motionMode = 1; s.target[0] = 1.5f; s.target[1] = 0.25f; s.target[2] = -2; s.zGiven = 1; }},
    {"X1e", 0, [](auto& s) { s.motionMode = 1; s.target[0] = 1; }},
    {"T5 X(", -4, [](auto& s) { s.toolWord = 5; }},
    {"G04 P1.5", 1, [](auto& s) { s.dwellCode = 4; s.pWord = 1.5f; }},
    {"G4", 1, [](auto& s) { s.dwellCode = 4; }},
    {"G43 H5", 1, [](auto& s) { s.lengthOffsetCode = 43; s.offsetWord = 5; }},
    {"G18", 0, [](auto& s) { s.planeCode = 18; }},
    {"G17 G19", 0, [](auto& s) { s.planeCode = 19; }},
    {"G03 X1 J-0.5", 0,
     [](auto& s) { s.motionMode = 3; s.target[0] = 1; s.arcOffset[1] = -0.5f; s.arcSpec = 2; }},
    {"K2 R1", -4, [](auto& s) { s.arcOffset[2] = 2; s.arcSpec = 2; }},
    {"R1.5", 0, [](auto& s) { s.arcRadius = 1.5f; s.arcSpec = 1; }},
    {"T-1 H21", 0, [](auto& s) { s.toolWord = -1; s.offsetWord = 21; }},
    {"ABCDELNOQSUVW", 0, [](auto&) {}},
    {"O", 0, [](auto&) {}},
    {"M99999999999", -4, [](auto&) {}},
    {"M2147483647", 1, [](auto& s) { s.mCode = 2147483647; }},
    {"X1e39", -4, [](auto&) {}},
    {"F.", -4, [](auto&) {}},
    {Words(40), 0, [](auto&) {}},
    {Words(40) + "(" + Words(5) + ")", 0, [](auto&) {}},
    {Words(40) + "T9", -4, [](auto&) {}},  // a 41st word: nothing of the block is taken
    // An exponent's "E" counts as a word of its own.
    {Words(38) + "X1E2", 0, [](auto& s) { s.motionMode = 1; s.target[0] = 100; }},
    {Words(39) + "X1E2", -4, [](auto&) {}},
    // A refused word keeps the words before it, unless the block holds a 41st word.
    {"X1 R1 I1 " + Words(37), -4,
     [](auto& s) { s.motionMode = 1; s.target[0] = 1; s.arcRadius = 1; s.arcSpec = 1; }},
    {"X1 R1 I1 " + Words(38), -4, [](auto&) {}},
    {"T5 X " + Words(38), -4, [](auto& s) { s.toolWord = 5; }},
    {"T5 X " + Words(39), -4, [](auto&) {}},
    // After an unmatched ")" only a "(" brings words back.
    {"X1 ) Y2 ( Z3", 0, [](auto& s) { s.motionMode = 1; s.target[0] = 1; s.target[2] = 3; s.zGiven = 1; }},
    // Blanks and a sign may stand between a letter and its digits, not after the sign.
    {"X -1.5 Y\t+2", 0, [](auto& s) { s.motionMode = 1; s.target[0] = -1.5f; s.target[1] = 2; }},
    {"X - 1.5", -4, [](auto&) {}},
    // Numbers too long for the short conversion.
    {"X-000000000001.50000000000 Y123456789.125", 0,
     [](auto& s) { s.motionMode = 1; s.target[0] = -1.5f; s.target[1] = 123456789.125f; }},
};

TEST(ParseBlock, TableOfBlocks) {
  for (const Case& c : kCases) {
    InterpreterState got = BeforeBlock();
    InterpreterState want = BeforeBlock();
    c.change(want);
    EXPECT_EQ(ParseBlock(got, c.block.c_str()), c.result) << "block: " << c.block;
    ExpectSameWords(want, got, c.block);
  }
}

TEST(ParseBlock, CoordinatesWithoutMotionWordInheritThePreviousMode) {
  InterpreterState s = BeforeBlock();
  s.previousMotionMode = -1;
  EXPECT_EQ(ParseBlock(s, "X1"), 0);
  EXPECT_EQ(s.motionMode, -1);
  s.motionMode = -1;
  s.previousMotionMode = 3;
  EXPECT_EQ(ParseBlock(s, "Y1"), 0);
  EXPECT_EQ(s.motionMode, 3);
}

}  // namespace
