// Program warnings over a table of small programs: for each, the warnings expected in
// order, by file line, the construct quoted as written, whether it can change where the
// tool goes, and a phrase of what the warning says happens; and the units a program names.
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
  LengthUnit unit = kUnitUnnamed;  // the machine's
};

const Case kCases[] = {
    {"UnitsOnAMachineWithoutOne",
     "G20\ng21 G1 X1 F10\n(G20)\n; G21\n",
     {{1, R"("G20")", false, "no unit switch: coordinates are taken in the machine's unit"},
      {2, R"("g21")", false, "no unit switch"}}},
    {"ProgramWithoutUnitsOnAMachineWithOne",
     "\n\nG0 X1\n(G21)\n",
     {{3, "no G20 or G21", false, "read in inches, the machine's unit"}},
     kUnitInch},
    {"ProgramWithUnitsOnAMachineWithOne", "G0 X1\nG21\n", {}, kUnitInch},
    {"MillimetreMachine", "G0 X1\n", {{1, "no G20 or G21", false, "millimetres"}}, kUnitMm},
    {"ToolLengthCancelMattersOnlyAfterG43",
     "G49\nG43 H1\nG49\n",
     {{3, R"("G49")", true, "stays in effect"}}},
    {"UnmatchedCloseHidesTheRest",
     "X1 ) Y2\nX1 )\nX1 ) ; Y2\n",
     {{1, R"q(")")q", true, "not read"}}},
    // What is carried out or refused by name when its line runs is no warning.
    {"ConstructsCarriedOutOrRefusedSayNothing",
     "%\nO1000 (PART)\nN10 G90 G94 G17 G91.1 G40 G49 G80 G54\nG20\nG28 G91 Z0.\nG53 G0 Z0\n"
     "S1000 M3 M8\ng1 x1 ; lower case, then a comment\nG1 X1E2 Y2e1 F10\nG41 D1\nG92 X0\n#1=5\n"
     "G1 X[1+2]\no100 sub\nG0 X1 A90\nM2\nG01.5\nG59\n%\n",
     {},
     kUnitInch},
    {"FileLineNumbersCountEveryLineEnd",
     "\r\n(first)\r\n\r\nG21\rG20\n\nG43\0G49\n"sv,
     {{4, R"("G21")", false}, {5, R"("G20")", false}, {7, R"("G49")", true}}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ProgramWarnings : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramWarnings, QuoteEachConstructOnItsLine) {
  const Case& c = GetParam();
  ProgramUnits units;
  std::vector<ProgramWarning> got = FindTextWarnings(c.program, c.unit, &units);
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

TEST(ProgramUnits, NamedAsTheReportNamesThem) {
  struct Case {
    const char* program;
    LengthUnit machine;
    const char* name;  // null: the machine names no unit
  };
  const Case cases[] = {
      {"G0 X1", kUnitInch, "inch"},    {"G21\nG0 X1", kUnitInch, "mm"},
      {"G20\nG21", kUnitMm, "inch and mm"}, {"(G20) G0 X1", kUnitMm, "mm"},
      {"G21", kUnitUnnamed, nullptr},
  };
  for (const Case& c : cases) {
    ProgramUnits units;
    FindTextWarnings(c.program, c.machine, &units);
    const char* name = ProgramUnitName(c.machine, units);
    if (!c.name) {
      EXPECT_EQ(name, nullptr) << c.program;
    } else {
      EXPECT_STREQ(name, c.name) << c.program;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramWarnings, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
