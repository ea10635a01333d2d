// The G-code dialect: what each G code does here, and why the constructs the console does
// not carry out are refused. A refused block stops the run on its line with a message that
// names the construct as written, e.g. Not supported here: "G41" (cutter compensation).
#ifndef GCODE_DIALECT_H
#define GCODE_DIALECT_H

#include <cstddef>
#include <cstdint>

// A G number as read: the whole number times ten plus the one digit after the point (G91.1
// is 911, G1 is 10). kUnknownGCode: a negative or very large number, or more than one
// digit after the point.
constexpr int32_t kUnknownGCode = -1;
constexpr int32_t kLargestGCode = 9999;  // whole numbers above are unknown

// What becomes of a G code: carried out or accepted as changing nothing (refused false),
// or refused, with why (reason null for codes unknown here).
struct GCodeFate {
  bool refused;
  const char* reason;
};
GCodeFate FateOfGCode(int32_t gCode10);

// Why an M code is refused (the subprogram calls M98, M99), or null. Other M codes either
// act or stop the run as unrecognized.
const char* RefusalOfMCode(int32_t code);

// Why the word of an axis letter the machine lacks (A, B, C, U, V, W) is refused.
const char* RefusalOfAxisLetter(char letter);

// Reasons for refusals that do not come from the tables.
extern const char* const kParametersReason;
extern const char* const kExpressionsReason;
extern const char* const kSubprogramsReason;
extern const char* const kTooManyMWordsReason;

// Writes the message of a refused construct: Not supported here: "QUOTE" (REASON), or
// without the parenthesis when reason is null.
void FormatRefusal(char* out, size_t size, const char* quote, const char* reason);

#endif
