// Block parser: one line of G-code into the block words of InterpreterState, in two
// steps: the text is read into BlockWords (nothing but the text is needed), then the words
// are applied to the record in their order.
//
// Word letters stand outside comments, in parentheses or after ";"; lower-case letters
// read as their capitals. Each word's number is read from the character after its letter,
// and the scan goes on after that number: a number holds no parenthesis and no letter but
// an exponent's "E", which counts as a skipped word of its own. So "X1E2" is X = 100 and
// also a skipped E word. A block holds at most 40 words; one with more is refused with
// none of its words taken. So is a block with a construct the console does not carry out
// (dialect.h): parameters, expressions, subprograms, a G code it refuses, an axis it lacks.

#include <array>
#include <cstdint>
#include <cstring>

#include "config/number_scan.h"
#include "gcode/block_words.h"
#include "gcode/dialect.h"
#include "gcode/interpreter.h"

namespace {

constexpr int kMaxWords = BlockWords::kMaxWords;

// What a character is to the scan; a word letter tells what its word sets.
enum CharClass : uint8_t {
  kOther, kEnd, kOpen, kClose,
  kRefusedChar,  // "#" (a parameter) or "[" (an expression)
  kSkippedWord,  // D, E, N: no value read (nor for Q and L without a number)
  kOWord,        // a program number, or a subprogram or loop
  kMissingAxis,  // A, B, C, U, V, W
  kX, kY, kZ, kFeed, kI, kJ, kK, kDwellTime, kRadius, kSpeed,  // read as reals
  kPeckDepth, kRepeats,
  kGCode, kOffsetNumber, kMCode, kToolNumber,                  // read as integers
};

constexpr std::array<uint8_t, 256> MakeCharClasses() {
  std::array<uint8_t, 256> classes{};
  classes['\0'] = kEnd;
  classes[';'] = kEnd;  // a comment to the end of the line
  classes['('] = kOpen;
  classes[')'] = kClose;
  classes['#'] = kRefusedChar;
  classes['['] = kRefusedChar;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kSkippedWord;
  for (char c : {'A', 'B', 'C', 'U', 'V', 'W'}) classes[c] = kMissingAxis;
  classes['O'] = kOWord;
  classes['X'] = kX;
  classes['Y'] = kY;
  classes['Z'] = kZ;
  classes['F'] = kFeed;
  classes['I'] = kI;
  classes['J'] = kJ;
  classes['K'] = kK;
  classes['P'] = kDwellTime;
  classes['R'] = kRadius;
  classes['S'] = kSpeed;
  classes['Q'] = kPeckDepth;
  classes['L'] = kRepeats;
  classes['G'] = kGCode;
  classes['H'] = kOffsetNumber;
  classes['M'] = kMCode;
  classes['T'] = kToolNumber;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = classes[c - 'a' + 'A'];
  return classes;
}

constexpr std::array<uint8_t, 256> kCharClass = MakeCharClasses();

uint8_t ClassOf(char c) { return kCharClass[static_cast<uint8_t>(c)]; }

// Skips a comment whose opening "(" (or an unmatched ")", depth -1) stands before p; only
// parentheses and the end count there (a ";" inside parentheses is part of the comment).
// Returns where the scan goes on.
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
    if (kind == kEnd && depth == 0) break;  // ";"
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

// A G code's effect on the record; the codes the dialect refuses never get here. Sets
// needsExecution for G00, G04, G28, G43 and the canned cycles.
void EvaluateGCode(InterpreterState& state, int32_t g, bool& needsExecution) {
  switch (g) {
    case 0: case 10: case 20: case 30:
      state.motionMode = g / 10;
      state.motionGiven = 1;
      needsExecution |= g == 0;
      return;
    case 40:
      state.dwellCode = 4;
      needsExecution = true;
      return;
    case 170: case 180: case 190:
      state.planeCode = g / 10;
      return;
    case 200:
      state.programUnit = kUnitInch;
      return;
    case 210:
      state.programUnit = kUnitMm;
      return;
    case 280:
      state.nonModalCode = 28;
      needsExecution = true;
      return;
    case 430:
      state.lengthOffsetCode = 43;
      needsExecution = true;
      return;
    case 730: case 810: case 820: case 830:
      state.cycleWord = g / 10;
      needsExecution = true;
      return;
    case 800:
      state.cycleWord = 80;
      return;
    case 980:
      state.retractToR = 0;
      return;
    case 990:
      state.retractToR = 1;
      return;
    case 530:
      state.nonModalCode = 53;
      return;
    case 900:
      state.incremental = 0;
      return;
    case 910:
      state.incremental = 1;
      return;
    case 901:
      state.absoluteArcCentres = 1;
      return;
    case 911:
      state.absoluteArcCentres = 0;
      return;
    default:
      return;  // accepted, changes nothing here
  }
}

// Evaluates one word of the given kind whose number has been read (integer or real by
// kind); false on a syntax error.
bool EvaluateWord(InterpreterState& state, uint8_t kind, BlockWords::Number number, bool& needsExecution) {
  if (kind <= kZ) {  // the usual word first; block execution makes it a position
    const int axis = kind - kX;
    state.axisWord[axis] = number.real;
    state.axisGiven |= 1 << axis;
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
      state.arcGiven |= 1 << (kind - kI);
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
    case kSpeed:
      state.spindleSpeed = number.real;
      state.spindleSpeedGiven = 1;
      return true;
    case kPeckDepth:
      state.peckWord = number.real;
      state.peckGiven = 1;
      return true;
    case kRepeats:
      state.repeatWord = number.real;
      state.repeatGiven = 1;
      return true;
    case kGCode:
      EvaluateGCode(state, number.integer, needsExecution);
      return true;
    case kOffsetNumber:
      state.offsetWord = number.integer;
      state.offsetGiven = 1;
      return true;
    case kMCode:
      state.mCode = number.integer;
      if (state.mWordCount < InterpreterState::kMaxMWords) state.mWords[state.mWordCount++] = number.integer;
      needsExecution = true;
      return true;
    default:  // kToolNumber
      state.toolWord = number.integer;
      return true;
  }
}

bool IsDigit(char c) { return number_scan::DigitOf(c) < 10; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Refuses the block: the construct from begin to end is quoted, cut after kMaxQuote
// characters, trailing blanks dropped. The first construct refused is the one named.
void Refuse(BlockWords& words, const char* begin, const char* end, const char* reason) {
  if (words.refused) return;
  while (end > begin && IsBlank(end[-1])) --end;
  size_t length = static_cast<size_t>(end - begin);
  const size_t kept = length > BlockWords::kMaxQuote ? BlockWords::kMaxQuote : length;
  std::memcpy(words.refusalQuote, begin, kept);
  std::strcpy(words.refusalQuote + kept, kept < length ? "..." : "");
  words.refused = true;
  words.refusalReason = reason;
}

// A refused block whose reading stops before its end: where it meant to go is not known,
// so none of its words are kept.
void Abandon(BlockWords& words) { words.count = 0; }

// The end of a parameter ("#12", "##3", "#<name>") or an expression ("[#1 + 2]") at p.
const char* ConstructEnd(const char* p) {
  if (*p == '[') {
    int depth = 0;
    do {
      if (*p == '[') ++depth;
      else if (*p == ']') --depth;
      ++p;
    } while (*p && depth > 0);
    return p;
  }
  while (*p == '#') ++p;
  if (*p == '<') {
    while (*p && *p != '>') ++p;
    return *p ? p + 1 : p;
  }
  while (IsDigit(*p)) ++p;
  return p;
}

const char* ReasonOfConstruct(char c) { return c == '#' ? kParametersReason : kExpressionsReason; }

// The words of the O-word keywords that make a subprogram, loop or condition.
bool IsControlKeyword(const char* p, const char* end) {
  static const char* const kKeywords[] = {"sub", "endsub", "call", "return", "do", "while",
                                          "endwhile", "if", "elseif", "else", "endif", "repeat",
                                          "endrepeat", "break", "continue"};
  const size_t length = static_cast<size_t>(end - p);
  for (const char* keyword : kKeywords) {
    if (std::strlen(keyword) != length) continue;
    size_t i = 0;
    while (i < length && (p[i] | 0x20) == keyword[i]) ++i;
    if (i == length) return true;
  }
  return false;
}

// An O word at letter: "O1000" numbers the program (skipped); "o100 sub", "O100 call",
// "o<name> ..." make subprograms, loops and conditions, which are refused. Returns where
// the scan goes on, or null once refused.
const char* OWord(BlockWords& words, const char* letter) {
  const char* p = letter + 1;
  bool named = *p == '<';
  if (named) {
    while (*p && *p != '>') ++p;
    if (*p) ++p;
  } else {
    while (IsBlank(*p)) ++p;
    while (IsDigit(*p)) ++p;
  }
  const char* keyword = p;
  while (IsBlank(*keyword)) ++keyword;
  const char* keywordEnd = keyword;
  while (IsLetter(*keywordEnd)) ++keywordEnd;
  if (!named && !IsControlKeyword(keyword, keywordEnd)) return p;
  Refuse(words, letter, keywordEnd, kSubprogramsReason);
  return nullptr;
}

// Reads the digits after a G number's point at p: the first one counts (G91.1), further
// ones must be zeros. Returns the G code with them (dialect.h) and moves p past them.
int32_t GCodeOf(int32_t whole, const char*& p) {
  int32_t g = whole >= 0 && whole <= kLargestGCode ? whole * 10 : kUnknownGCode;
  if (*p != '.') return g;
  ++p;
  if (IsDigit(*p)) {
    if (g != kUnknownGCode) g += *p - '0';
    ++p;
  }
  for (; IsDigit(*p); ++p) {
    if (*p != '0') g = kUnknownGCode;
  }
  return g;
}

}  // namespace

void ReadBlockWords(const char* text, BlockWords& words) {
  words.count = 0;
  words.unreadWord = words.tooManyWords = words.refused = false;
  const char* p = text;
  int letters = 0;
  int mWords = 0;
  for (;;) {
    uint8_t kind = ClassOf(*p);
    while (kind == kOther) kind = ClassOf(*++p);
    const char* const letter = p++;
    if (kind < kSkippedWord) {
      if (kind == kEnd) break;
      if (kind == kRefusedChar) {
        Refuse(words, letter, ConstructEnd(letter), ReasonOfConstruct(*letter));
        Abandon(words);
        return;
      }
      p = SkipComment(p, kind == kOpen ? 1 : -1);
      continue;
    }
    if (++letters > kMaxWords) break;
    if (kind == kSkippedWord) continue;  // the scan goes on after the letter
    if (kind == kOWord) {
      p = OWord(words, letter);
      if (!p) return Abandon(words);
      continue;
    }
    if (kind == kMissingAxis) {
      const char* end = p;
      while (IsBlank(*end) || *end == '+' || *end == '-' || *end == '.' || IsDigit(*end)) ++end;
      Refuse(words, letter, end, RefusalOfAxisLetter(*letter));
      p = end;
      continue;
    }
    BlockWords::Number& number = words.number[words.count];
    bool upperExponent = false;
    const char* next = kind >= kGCode ? number_scan::ScanInt<false>(p, nullptr, number.integer)
                                      : number_scan::ScanReal<false>(p, nullptr, number.real, upperExponent);
    if (!next) {
      // A parameter or an expression where the number should stand is refused as such.
      const char* q = p;
      while (IsBlank(*q) || *q == '+' || *q == '-') ++q;
      if (*q == '#' || *q == '[') {
        Refuse(words, letter, ConstructEnd(q), ReasonOfConstruct(*q));
        return Abandon(words);
      }
      if (words.refused) return Abandon(words);  // the refusal stands
      // Q and L without a number stay skipped words, as outside a canned cycle they are.
      if (kind == kPeckDepth || kind == kRepeats) continue;
      // Refused after the words before this one, unless the block holds a 41st word.
      words.unreadWord = true;
      words.tooManyWords = letters + CountLetters(p) > kMaxWords;
      return;
    }
    if (kind == kGCode) {
      const int32_t g = number.integer = GCodeOf(number.integer, next);
      if (g % 10 != 0 || g > 30 || g < 0) {  // not a motion code: the dialect decides
        GCodeFate fate = FateOfGCode(g);
        if (fate.refused) {
          Refuse(words, letter, next, fate.reason);
          p = next;
          continue;
        }
      }
    } else if (kind == kMCode) {
      const char* reason = RefusalOfMCode(number.integer);
      if (!reason && ++mWords > InterpreterState::kMaxMWords) reason = kTooManyMWordsReason;
      if (reason) {
        Refuse(words, letter, next, reason);
        p = next;
        continue;
      }
    }
    words.kind[words.count++] = kind;
    letters += upperExponent;
    p = next;
  }
  words.tooManyWords = !words.refused && letters > kMaxWords;
  if (words.refused && letters > kMaxWords) Abandon(words);
}

int ApplyBlockWords(InterpreterState& state, const BlockWords& words) {
  if (words.tooManyWords) return -4;
  if (words.refused) {
    FormatRefusal(state.refusal, sizeof state.refusal, words.refusalQuote, words.refusalReason);
    return -6;
  }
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
