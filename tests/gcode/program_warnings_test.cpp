// Program warnings over a table of small programs: for each, the warnings expected in
// order, by file line, the construct quoted as written, whether it can change where the
// tool goes, and a phrase of what the warning says happens.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "gcode/program_warnings.h"

namespace {

using namespace std::literals;

struct Expected {
  int line;
  const char* quote;  // the text begins with it, then ": "
  bool moves;
  const char* says = "";
};

struct Case {
  const char* name;
  std::string_view program;  // may hold a zero byte
  std::vector<Expected> warnings;
};

const Case kCases[] = {
    {"FusionStyleHeaderAndEnding",
     "G90 G94 G17 G91.1\nG20\nG28 G91 Z0.\nG90\n",
     {{1, R"("G91.1")", false, "offsets from the arc's start point anyway"},
      {2, R"("G20")", false, "no unit switch: coordinates are taken in the machine's unit"},
      {3, R"("G28")", true, R"("Z0." is kept as the end point of the next move)"},
      {3, R"("G91")", true, "absolute"}}},
    {"EndingAfterARapidMovesAtOnce",
     "G0 X1 Y1\nG28 G91 Z0.\n",
     {{2, R"("G28")", true, R"("Z0." is a rapid move)"}, {2, R"("G91")", true}}},
    {"MotionModeCarriesOverLinesWithoutWarnings",
     "G1 X0 F10\nG0 X1\nG28 G30\nM5\nX3\nG92 X2\n",
     {{3, R"("G28")", true}, {3, R"("G30")", true}, {6, R"("G92")", true, R"("X2" is a rapid move)"}}},
    {"RefusedLinesAndM30LeaveNoMotionMode",
     "G0 X1 F10\nG1 X#1\nG28 Z0\nG1 X2\nM30\nG28 Z1\n",
     {{2, R"("X#1")", true},
      {3, R"("G28")", true, R"("Z0" is kept as the end point of the next move)"},
      {6, R"("G28")", true, R"("Z1" is kept as the end point of the next move)"}}},
    {"HarmlessCodesAndWordsSayNothing",
     "N10 G17\nG90 G94 G64 P0.01 G61 G98\nS1000 M3\nG0 X1 Y2 Z3 F100\n(comment g1 A5 G91)\nG1 X1E2 Y2e1\nM30\n",
     {}},
    {"WorkOffsetsAndCoordinateOffsets",
     "G54\nG59.3\nG92 X0 Y0\nG10 L2 P1 X1\n",
     {{1, R"("G54")", true},
      {2, R"("G59.3")", true},
      {3, R"("G92")", true, R"("X0 Y0" is kept as the end point of the next move)"},
      {4, R"("G10")", true, R"("X1")"}}},
    {"CutterCompensationAndCannedCycles",
     "G40\nG41 D1\nG42.1\nG1 X0 F10\nG81 X1 Y1 Z-1 R0.1\nG80\nG73\nG89\n",
     {{1, R"("G40")", false},
      {2, R"("G41")", true, "programmed path"},
      {3, R"("G42.1")", true},
      {5, R"("G81")", true, R"("X1 Y1 Z-1" is a feed move)"},
      {6, R"("G80")", false},
      {7, R"("G73")", true},
      {8, R"("G89")", true}}},
    {"FeedModesAndUnits",
     "G93\nG95\nG21\n",
     {{1, R"("G93")", true, "units per minute"}, {2, R"("G95")", true}, {3, R"("G21")", false}}},
    {"OtherCodesAndDecimalForms",
     "G53 G0 Z0\nG38.2 Z-1 F10\nG01.5 X1\nG17.1\nG90.1\nG-1\n",
     {{1, R"("G53")", true, "not machine coordinates"},
      {2, R"("G38.2")", true, "not carried out"},
      {3, R"("G01.5")", true, "read as G1"},
      {4, R"("G17.1")", true, "read as G17"},
      {5, R"("G90.1")", true, "not absolute centres"},
      {6, R"("G-1")", true}}},
    {"ToolLengthCancelMattersOnlyAfterG43",
     "G49\nG43 H1\nG49\n",
     {{1, R"("G49")", false}, {3, R"("G49")", true, "stays in effect"}}},
    {"LowerCaseWordsAreQuotedPerLine",
     "g1 x1\nG1 x2 Y3 F10\n",
     {{1, R"("g1", "x1")", true, "not read"}, {2, R"("x2")", true}}},
    {"SemicolonWithWordsAfterIt",
     ";G0 Z4 (move up 4)\n; just a note\nG1 X1 F5 ; finishing pass\n",
     {{1, R"q(";G0 Z4 (move up 4)")q", true, "read and carried out"}}},
    {"ParametersAndExpressions",
     "#1 = 5\nG1 X#1\nG0 Z [1+2]\n#<safe> = [2*3]\n",
     {{1, R"("#1")", true, "skipped"},
      {2, R"("X#1")", true, "syntax error"},
      {3, R"("Z [1+2]")", true, "syntax error"},
      {4, R"("#<safe>")", true, "skipped"},
      {4, R"("[2*3]")", true, "skipped"}}},
    {"OWords",
     "O1000 (PART)\nO100 sub\no100 endsub\no<name> call\n",
     {{1, R"("O1000")", false},
      {2, R"("O100 sub")", true, "every line runs once"},
      {3, R"("o100 endsub")", true},
      {4, R"("o<name> call")", true}}},
    {"ExtraAxes",
     "G0 X1 A90\nG1 B-5 C1 U2 V3 W4 F10\n",
     {{1, R"("A90")", false, "no A axis"},
      {2, R"("B-5")", false},
      {2, R"("C1")", false},
      {2, R"("U2")", false},
      {2, R"("V3")", false},
      {2, R"("W4")", false}}},
    {"M2IsNoProgramEnd",
     "M2\nG0 X1 M02\n",
     {{1, R"("M2")", false, "Unrecognized M code: 2"}, {2, R"("M02")", false}}},
    {"UnmatchedCloseHidesTheRest",
     "X1 ) Y2\nX1 )\n",
     {{1, R"q(")")q", true, "not read"}}},
    {"FileLineNumbersCountEveryLineEnd",
     "\r\n(first)\r\n\r\nG91\rG20\n\nG92\0G54\n"sv,
     {{4, R"("G91")", true}, {5, R"("G20")", false}, {7, R"("G92")", true}, {7, R"("G54")", true}}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ProgramWarnings : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramWarnings, QuoteEachConstructOnItsLine) {
  const Case& c = GetParam();
  std::vector<ProgramWarning> got = FindTextWarnings(c.program);
  ASSERT_EQ(got.size(), c.warnings.size()) << [&] {
    std::string all;
    for (const ProgramWarning& w : got) all += std::to_string(w.line) + ": " + w.text + "\n";
    return all;
  }();
  for (size_t i = 0; i < got.size(); ++i) {
    const Expected& want = c.warnings[i];
    SCOPED_TRACE(got[i].text);
    EXPECT_EQ(got[i].line, want.line);
    EXPECT_EQ(got[i].text.rfind(std::string(want.quote) + ": ", 0), 0u);
    EXPECT_EQ(got[i].movesTool, want.moves);
    EXPECT_NE(got[i].text.find(want.says), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramWarnings, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
