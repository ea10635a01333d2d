// One block read into its words, before they reach the interpreter's record. Reading
// needs nothing but the text, so a check can read blocks ahead of executing them.
#ifndef GCODE_BLOCK_WORDS_H
#define GCODE_BLOCK_WORDS_H

#include <cstdint>

// Filled by ReadBlockWords, which sets every field it leaves meaningful; left unset
// until then, so that a ring of them costs nothing to make.
struct BlockWords {
  static constexpr int kMaxWords = 40;  // a block with more is refused with none taken
  static constexpr int kMaxQuote = 24;  // characters of a refused construct quoted, then "..."
  union Number {
    int32_t integer;  // H, M, T; G as its number times ten plus the digit after the point
    float real;       // the other words with a number
  };
  int count;                 // words with a number, in the block's order
  uint8_t kind[kMaxWords];   // what each word sets (the parser's own codes)
  Number number[kMaxWords];
  bool unreadWord;           // the word after these has no number that reads: refused
  bool tooManyWords;         // more than kMaxWords words: refused before any is taken
  // A construct the console does not carry out: the block is refused with none of its
  // words taken. The quote is the construct as written; the reason may be null. The words
  // around a refused G or M code or axis letter are read all the same (a check tells from
  // them where the block meant to go); parameters, expressions and subprograms end the
  // reading.
  bool refused;
  const char* refusalReason;
  char refusalQuote[kMaxQuote + 4];
};

// Reads the zero-terminated block text into words.
void ReadBlockWords(const char* text, BlockWords& words);

#endif
