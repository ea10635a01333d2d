// The quick passes of the program warnings, which pick the lines worth walking in full.
// Both may pick a line that gives no warning; neither passes over a line that gives one.
#ifndef GCODE_WARNING_PREFILTER_H
#define GCODE_WARNING_PREFILTER_H

// One zero-terminated line: false only when no construct in it can give a warning.
bool LineMayWarn(const char* line);

// Over a text of zero-terminated lines laid one after another, zeros between them, from
// the start of a line p up to end: the first position from which on the line holding it
// may warn, or end. No line that ends before the result is one that LineMayWarn picks.
// Plain text (numbers, blanks, the common word letters, quiet G codes) costs about one
// instruction per character.
const char* NextPlaceThatMayWarn(const char* p, const char* end);

#endif
