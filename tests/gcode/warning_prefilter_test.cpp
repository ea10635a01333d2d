// The quick passes that pick the lines worth a full walk. The pass over the whole text
// reads sixteen and two characters at a time, so a construct must be found wherever it
// falls: each line below is placed after plain lines of every length and must give the
// same warnings there as alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gcode/program_warnings.h"
#include "gcode/warning_prefilter.h"

namespace {

using namespace std::literals;

struct Line {
  const char* text;
  bool warns;
};

const Line kLines[] = {
    {"G20", true},
    {"g21", true},
    {"G0000000020", true},  // longer than the quick pass reads
    {"G 21", true},
    {"G+20", true},
    {"G20.0", true},
    {"G43 G49", true},
    {"g43 h1 g49", true},
    {"X1 ) Y2", true},
    {"(a)(b) G21", true},
    {"X0.5142 Y0.5020 Z-0.0120 F30 G20", true},
    {"G20.5", false},  // another code, refused when it runs
    {"G49", false},    // no G43 before it
    {"G28 Z0", false},
    {"N10 G17 G90 G94 G64 G61 G98 G99 G61.1 G1.0 G01 G00 G4 P0.5 G91.1 G53 G54", false},
    {"G43 H1", false},
    {"G2147483648", false},  // no number that fits: the line is refused, nothing to say
    {"G", false},
    {"M2 M3 M30 M", false},
    {"(comment G20)", false},
    {"(open G21", false},
    {"; G21", false},
    {"X1 ; ) Y2", false},
    {"G1 X1E2 Y2e1", false},
    {"x1 #1 [2] A1 O100 sub", false},
    {"\x80\xff X1", false},
};

// A plain line of n characters, cut anywhere.
std::string Plain(size_t n) {
  std::string text;
  while (text.size() < n) text += "N7 X1.5 Y-2 Z0.25 F5 I0 J1 K2 R3 ";
  return text.substr(0, n);
}

std::string Listed(const std::vector<ProgramWarning>& warnings, int lineShift) {
  std::string all;
  for (const ProgramWarning& w : warnings) {
    all += std::to_string(w.line + lineShift) + (w.movesTool ? " moves " : " ") + w.text + "\n";
  }
  return all;
}

TEST(WarningPrefilter, ConstructsAreFoundWhereverTheyFall) {
  for (const Line& line : kLines) {
    SCOPED_TRACE(line.text);
    std::vector<ProgramWarning> alone = FindTextWarnings(line.text);
    EXPECT_EQ(!alone.empty(), line.warns) << Listed(alone, 0);
    for (size_t before = 0; before <= 40; ++before) {
      for (const std::string& after : {std::string(), "\n" + Plain(20)}) {
        SCOPED_TRACE(before);
        std::string program = Plain(before) + "\n" + line.text + after;
        EXPECT_EQ(Listed(FindTextWarnings(program), 0), Listed(alone, 1));
      }
    }
  }
}

// Lines of a CAM program, G words and all, are passed over without a stop.
TEST(WarningPrefilter, PlainProgramTextIsPassedOver) {
  const std::string text =
      "N1 G17 M21\0N2 G00 X0.5000 Y0.5000 Z0.1000\0\0N3 G01 Z-0.0123 F20\0"
      "N23 G03 X0.6649 Y0.5219 I0.0150 J-0.0200 M3 S1000\0N24 X0.5071 Z-0.0120"s;
  EXPECT_EQ(NextPlaceThatMayWarn(text.data(), text.data() + text.size()), text.data() + text.size());
}

}  // namespace
