// Warnings about a program's text: what the console accepts but does not carry out (G20
// and G21 on a machine that names no unit, G49 after a G43, words hidden by an unmatched
// ")"), quoted as written, with what happens to it here, and on a machine that names its
// unit, a program that names none. Constructs the console does not carry out at all are
// refused when their line runs (dialect.h), not warned about. Found on demand over a whole
// program, never while a program runs; lines without anything to warn about cost one pass
// over their characters.
#ifndef GCODE_PROGRAM_WARNINGS_H
#define GCODE_PROGRAM_WARNINGS_H

#include <string>
#include <string_view>
#include <vector>

#include "config/machine_config.h"

class ProgramBuffer;

struct ProgramWarning {
  int line;          // as numbered by the caller of the scan (see below)
  bool movesTool;    // the construct can change where the tool goes
  std::string text;  // "G28": ignored: ...
};

// The units a program names: G20, G21 (outside comments), neither or both.
struct ProgramUnits {
  bool inch = false;
  bool mm = false;
};

// The unit a program is read in, as a report names it: "inch", "mm", "inch and mm"; the
// machine's unit when the program names none; null when the machine names no unit (the
// program is then read as written).
const char* ProgramUnitName(LengthUnit machineUnit, ProgramUnits units);
const char* UnitName(LengthUnit unit);  // "inch", "mm" or null

// Warnings of the loaded program; line = the buffer's 0-based line index. machineUnit is
// the machine file's "units:"; units, when given, receives the units the program names.
std::vector<ProgramWarning> FindProgramWarnings(const ProgramBuffer& program,
                                                LengthUnit machineUnit = kUnitUnnamed,
                                                ProgramUnits* units = nullptr);

// Warnings of a file's text, split into lines as the loader splits them; line = the file's
// own 1-based line number (LF, CR LF and a lone CR each end a line).
std::vector<ProgramWarning> FindTextWarnings(std::string_view text, LengthUnit machineUnit = kUnitUnnamed,
                                             ProgramUnits* units = nullptr);

#endif
