// Block parser: one line of G-code into the block words of InterpreterState.
//
// Two passes. The scan records where word letters stand (upper case, outside comments in
// parentheses); the evaluation then reads each word's number from the character after its
// letter, whatever the scan made of those characters. So "X1E2" is X = 100 and also a
// skipped E word. A block holds at most 40 words.

#include "config/number_text.h"
#include "gcode/interpreter.h"

namespace {

constexpr int kMaxWords = 40;

// Positions of the word letters of text, in order; -1 when the block has too many words.
int ScanWords(const char* text, const char*& end, int (&wordAt)[kMaxWords]) {
  int count = 0;
  int depth = 0;  // comment nesting; an unmatched ")" makes it negative and it stays so
  const char* p = text;
  for (; *p; ++p) {
    char c = *p;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && c >= 'A' && c <= 'Z') {
      if (count == kMaxWords) return -1;
      wordAt[count++] = static_cast<int>(p - text);
    }
  }
  end = p;
  return count;
}

// Arc data comes in one form per block: I, J, K (centre, arcSpec 2) or R (radius, 1).
bool ArcFormClashes(const InterpreterState& state, int form) {
  return state.arcSpec != 0 && state.arcSpec != form;
}

void SetCoordinate(InterpreterState& state, int axis, float value) {
  state.target[axis] = value;
  if (state.motionMode == -1) state.motionMode = state.previousMotionMode;
}

// Evaluates one word whose letter stands at p; false on a syntax error. Sets
// needsExecution for G00, G04, G43 and M.
bool EvaluateWord(InterpreterState& state, const char* p, const char* end, bool& needsExecution) {
  const char letter = *p++;
  int32_t integer = 0;
  float real = 0.0f;
  switch (letter) {
    case 'F':
      if (!ReadReal(p, end, real)) return false;
      state.feedWord = real;  // block execution decides whether a new feed parts a contour
      return true;
    case 'G':
      if (!ReadInt(p, end, integer)) return false;
      if (integer >= 0 && integer <= 3) state.motionMode = integer;
      else if (integer == 4) state.dwellCode = 4;
      else if (integer >= 17 && integer <= 19) state.planeCode = integer;
      else if (integer == 43) state.lengthOffsetCode = 43;
      // Any other G number is accepted and has no effect.
      if (integer == 0 || integer == 4 || integer == 43) needsExecution = true;
      return true;
    case 'H':
      if (!ReadInt(p, end, integer)) return false;
      state.offsetWord = integer;
      return true;
    case 'I':
    case 'J':
    case 'K':
      if (ArcFormClashes(state, 2) || !ReadReal(p, end, real)) return false;
      state.arcOffset[letter - 'I'] = real;
      state.arcSpec = 2;
      return true;
    case 'M':
      if (!ReadInt(p, end, integer)) return false;
      state.mCode = integer;
      needsExecution = true;
      return true;
    case 'P':
      if (!ReadReal(p, end, real)) return false;
      state.pWord = real;
      return true;
    case 'R':
      if (ArcFormClashes(state, 1) || !ReadReal(p, end, real)) return false;
      state.arcRadius = real;
      state.arcSpec = 1;
      return true;
    case 'T':
      if (!ReadInt(p, end, integer)) return false;
      state.toolWord = integer;
      return true;
    case 'X':
    case 'Y':
    case 'Z':
      if (!ReadReal(p, end, real)) return false;
      SetCoordinate(state, letter - 'X', real);
      if (letter == 'Z') state.zGiven = 1;
      return true;
    default:
      return true;  // A to E, L, N, O, Q, S, U, V, W: skipped, no value read
  }
}

}  // namespace

int ParseBlock(InterpreterState& state, const char* text) {
  int wordAt[kMaxWords];
  const char* end = text;
  int count = ScanWords(text, end, wordAt);
  if (count < 0) return -4;  // a 41st word
  bool needsExecution = false;
  for (int i = 0; i < count; ++i) {
    if (!EvaluateWord(state, text + wordAt[i], end, needsExecution)) return -4;
  }
  return needsExecution ? 1 : 0;
}
