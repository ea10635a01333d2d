// The command line: every value is checked before a run starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tando_sim/options.h"

namespace {

// Takes the arguments by value because it puts a program name in front, the place argv[0] has in
// main. Unlike main's argv, the array has no null pointer after its last entry, so the parser must
// go by the count alone.
bool Parse(std::vector<const char*> args, SimOptions& options, std::string& error) {
  args.insert(args.begin(), "tando-sim");
  return ParseSimOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(SimOptions, ReadsEveryOption) {
  SimOptions o;
  std::string error;
  // Has to leave out --check, which is refused together with --plot, --trace, --stall or
  // --operator-wait. A pair such as "2,5.5" fills two fields: holdAt 2 and holdSeconds 5.5.
  ASSERT_TRUE(Parse({"--dir", "cfg", "--no-home", "--origin", "1.5,-2,0.25", "--max-time", "90",
                     "--json", "--plot", "p.png", "--trace", "t.csv", "--contouring", "--hold", "2,5.5",
                     "--stall", "0,3", "--operator-wait", "2.5", "part.nc"},
                    o, error))
      << error;
  EXPECT_EQ(o.program, "part.nc");
  EXPECT_EQ(o.dir, "cfg");
  EXPECT_FALSE(o.home);
  ASSERT_TRUE(o.hasOrigin);
  EXPECT_DOUBLE_EQ(o.originMachine[0], 1.5);
  EXPECT_DOUBLE_EQ(o.originMachine[1], -2);
  EXPECT_DOUBLE_EQ(o.originMachine[2], 0.25);
  EXPECT_DOUBLE_EQ(o.maxTimeSeconds, 90);
  EXPECT_TRUE(o.json);
  EXPECT_EQ(o.plotPath, "p.png");
  EXPECT_EQ(o.tracePath, "t.csv");
  EXPECT_TRUE(o.contouring);
  EXPECT_FALSE(o.check);
  EXPECT_DOUBLE_EQ(o.holdAt, 2);
  EXPECT_DOUBLE_EQ(o.holdSeconds, 5.5);
  // A stall may begin at time 0, whereas --max-time must be above 0.
  EXPECT_DOUBLE_EQ(o.stallAt, 0);
  EXPECT_DOUBLE_EQ(o.stallSeconds, 3);
  EXPECT_DOUBLE_EQ(o.operatorWaitSeconds, 2.5);
}

TEST(SimOptions, ReadsToolEntryAndPath) {
  SimOptions o;
  std::string error;
  // --path is accepted here because --json is given too. 20 is the highest tool entry allowed; 21
  // is refused below.
  ASSERT_TRUE(Parse({"--check", "--json", "--path", "--tool", "20", "part.nc"}, o, error)) << error;
  EXPECT_EQ(o.toolOffset, 20);
  EXPECT_TRUE(o.path);
}

TEST(SimOptions, DefaultsHomeAndAllowsADay) {
  SimOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"part.nc"}, o, error));
  EXPECT_TRUE(o.home);
  EXPECT_FALSE(o.hasOrigin);
  // 24 * 60 * 60 seconds.
  EXPECT_DOUBLE_EQ(o.maxTimeSeconds, 86400);
}

TEST(SimOptions, RefusesBadCommandLines) {
  // Keep a single fault in each row: the test sees only that the line was refused, not why, so a
  // second fault could hide that the first is no longer caught.
  const std::vector<std::vector<const char*>> bad = {
      {},                                     // no program
      {"a.nc", "b.nc"},                       // two programs
      {"--frobnicate", "a.nc"},               // unknown option
      {"a.nc", "--dir"},                      // value missing
      {"--origin", "1,2", "a.nc"},            // two coordinates
      {"--origin", "1,2,3,4", "a.nc"},        // four
      {"--origin", "1,,3", "a.nc"},           // empty one
      {"--origin", "1,2,3x", "a.nc"},         // trailing junk
      {"--origin", "1,2,nan", "a.nc"},        // not finite
      {"--max-time", "0", "a.nc"},            // not positive
      {"--max-time", "-5", "a.nc"},
      {"--max-time", "1e999", "a.nc"},        // overflows
      {"--check", "--plot", "p.png", "a.nc"}, // a check has no path to draw
      {"--check", "--trace", "t.csv", "a.nc"},
      {"--path", "a.nc"},                     // the path goes into the JSON report only
      {"--tool", "0", "a.nc"},                // entries are 1 to 20
      {"--tool", "21", "a.nc"},
      {"--tool", "2.5", "a.nc"},
      {"--hold", "2", "a.nc"},                // AT,SECONDS
      {"--stall", "1,-3", "a.nc"},            // no negative time
      {"--check", "--stall", "1,3", "a.nc"},  // a check takes no time
      {"--operator-wait", "-1", "a.nc"},
      {"--check", "--operator-wait", "1", "a.nc"},
  };
  for (const auto& args : bad) {
    // Fresh for each row, so that an error text left by the row before cannot pass for this one's.
    SimOptions o;
    std::string error;
    std::string shown;
    for (const char* a : args) shown += std::string(a) + " ";
    EXPECT_FALSE(Parse(args, o, error)) << shown;
    // A refusal must also give a reason.
    EXPECT_FALSE(error.empty()) << shown;
  }
}

}  // namespace
