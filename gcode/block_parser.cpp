// Block parser: one line of G-code into the block words of InterpreterState, in two
// steps: the text is read into BlockWords (nothing but the text is needed), then the words
// are applied to the record in their order.
//
// Word letters are upper case and stand outside comments in parentheses. Each word's
// number is read from the character after its letter, and the scan goes on after that
// number: a number holds no parenthesis and no letter but an exponent's "E", which counts
// as a skipped word of its own. So "X1E2" is X = 100 and also a skipped E word. A block
// holds at most 40 words; one with more is refused with none of its words taken.

#include <array>
#include <cstdint>

#include "config/number_scan.h"
#include "gcode/block_words.h"
#include "gcode/interpreter.h"

namespace {

constexpr int kMaxWords = BlockWords::kMaxWords;

// What a character is to the scan; a word letter tells what its word sets.
enum CharClass : uint8_t {
  kOther, kEnd, kOpen, kClose,
  kSkippedWord,  // A to E, L, N, O, Q, S, U, V, W: no value read
  kX, kY, kZ, kFeed, kI, kJ, kK, kDwellTime, kRadius,  // read as reals
  kGCode, kOffsetNumber, kMCode, kToolNumber,          // read as integers
};

constexpr std::array<uint8_t, 256> MakeCharClasses() {
  std::array<uint8_t, 256> classes{};
  classes['\0'] = kEnd;
  classes['('] = kOpen;
  classes[')'] = kClose;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kSkippedWord;
  classes['X'] = kX;
  classes['Y'] = kY;
  classes['Z'] = kZ;
  classes['F'] = kFeed;
  classes['I'] = kI;
  classes['J'] = kJ;
  classes['K'] = kK;
  classes['P'] = kDwellTime;
  classes['R'] = kRadius;
  classes['G'] = kGCode;
  classes['H'] = kOffsetNumber;
  classes['M'] = kMCode;
  classes['T'] = kToolNumber;
  return classes;
}

constexpr std::array<uint8_t, 256> kCharClass = MakeCharClasses();

uint8_t ClassOf(char c) { return kCharClass[static_cast<uint8_t>(c)]; }

// Skips a comment whose opening "(" (or an unmatched ")", depth -1) stands before p; only
// parentheses and the end count there. Returns where the scan goes on.
const char* SkipComment(const char* p, int depth) {
  for (; depth != 0 && *p; ++p) {
    if (*p == '(') ++depth;
    else if (*p == ')') --depth;
  }
  return p;
}

// The word letters from p on, outside comments; stops counting past kMaxWords.
int CountLetters(const char* p) {
  int letters = 0;
  int depth = 0;  // comment nesting; an unmatched ")" makes it negative and it stays so
  for (; *p && letters <= kMaxWords; ++p) {
    uint8_t kind = ClassOf(*p);
    if (kind == kOpen) ++depth;
    else if (kind == kClose) --depth;
    else if (depth == 0 && kind >= kSkippedWord) ++letters;
  }
  return letters;
}

// Arc data comes in one form per block: I, J, K (centre, arcSpec 2) or R (radius, 1).
bool ArcFormClashes(const InterpreterState& state, int form) {
  return state.arcSpec != 0 && state.arcSpec != form;
}

// Evaluates one word of the given kind whose number has been read (integer or real by
// kind); false on a syntax error. Sets needsExecution for G00, G04, G43 and M.
bool EvaluateWord(InterpreterState& state, uint8_t kind, BlockWords::Number number, bool& needsExecution) {
  if (kind <= kZ) {  // the usual word first
    state.target[kind - kX] = number.real;
    if (state.motionMode == -1) state.motionMode = state.previousMotionMode;
    if (kind == kZ) state.zGiven = 1;
    return true;
  }
  switch (kind) {
    case kFeed:
      state.feedWord = number.real;  // block execution decides whether a new feed parts a contour
      return true;
    case kI:
    case kJ:
    case kK:
      if (ArcFormClashes(state, 2)) return false;
      state.arcOffset[kind - kI] = number.real;
      state.arcSpec = 2;
      return true;
    case kDwellTime:
      state.pWord = number.real;
      return true;
    case kRadius:
      if (ArcFormClashes(state, 1)) return false;
      state.arcRadius = number.real;
      state.arcSpec = 1;
      return true;
    case kGCode: {
      const int32_t integer = number.integer;
      if (integer >= 0 && integer <= 3) state.motionMode = integer;
      else if (integer == 4) state.dwellCode = 4;
      else if (integer >= 17 && integer <= 19) state.planeCode = integer;
      else if (integer == 43) state.lengthOffsetCode = 43;
      // Any other G number is accepted and has no effect.
      if (integer == 0 || integer == 4 || integer == 43) needsExecution = true;
      return true;
    }
    case kOffsetNumber:
      state.offsetWord = number.integer;
      return true;
    case kMCode:
      state.mCode = number.integer;
      needsExecution = true;
      return true;
    default:  // kToolNumber
      state.toolWord = number.integer;
      return true;
  }
}

}  // namespace

void ReadBlockWords(const char* text, BlockWords& words) {
  words.count = 0;
  words.unreadWord = words.tooManyWords = false;
  const char* p = text;
  int letters = 0;
  for (;;) {
    uint8_t kind = ClassOf(*p);
    while (kind == kOther) kind = ClassOf(*++p);
    ++p;
    if (kind < kSkippedWord) {
      if (kind == kEnd) break;
      p = SkipComment(p, kind == kOpen ? 1 : -1);
      continue;
    }
    if (++letters > kMaxWords) break;
    if (kind == kSkippedWord) continue;  // the scan goes on after the letter
    BlockWords::Number& number = words.number[words.count];
    bool upperExponent = false;
    const char* next = kind >= kGCode ? number_scan::ScanInt<false>(p, nullptr, number.integer)
                                      : number_scan::ScanReal<false>(p, nullptr, number.real, upperExponent);
    if (!next) {
      // Refused after the words before this one, unless the block holds a 41st word.
      words.unreadWord = true;
      words.tooManyWords = letters + CountLetters(p) > kMaxWords;
      return;
    }
    words.kind[words.count++] = kind;
    letters += upperExponent;
    p = next;
  }
  words.tooManyWords = letters > kMaxWords;
}

int ApplyBlockWords(InterpreterState& state, const BlockWords& words) {
  if (words.tooManyWords) return -4;
  bool needsExecution = false;
  for (int i = 0; i < words.count; ++i) {
    // A word refused here keeps the words before it: every word of the block was counted
    // when it was read, so no 41st word can follow.
    if (!EvaluateWord(state, words.kind[i], words.number[i], needsExecution)) return -4;
  }
  if (words.unreadWord) return -4;
  return needsExecution ? 1 : 0;
}

int ParseBlock(InterpreterState& state, const char* text) {
  BlockWords words;
  ReadBlockWords(text, words);
  return ApplyBlockWords(state, words);
}
