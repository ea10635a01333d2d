// A servo that drops out and a controller that stops answering, injected into the
// simulated machine once the dry run is ready to press Start: the first tick finds the
// fault before any block runs, and the run ends with the fault's own result. In the middle
// of a contour, a servo that drops out and the travel-limit stop end the run on the line of
// the block they cut short, not on the contour's last block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/tando_sim/dry_run.h"
#include "vekbus/sim.h"

namespace {

TEST(DryRunFaults, ServoDropOutAndLostControllerEndTheRun) {
  struct Case {
    const char* name;
    std::function<void()> inject;
    RunResult expected;
    int exitStatus;
    const char* message;  // what the operator saw, or null
  } cases[] = {
      {"servo", [] { vekbus::SimDropServo(2); }, RunResult::Servo, 1, nullptr},
      {"comm", [] { vekbus::SimSetSilent(1, true); }, RunResult::Comm, 3, "VEK Communications Error!"},
  };
  const std::string program = testing::TempDir() + "faults_test-" + std::to_string(getpid()) + ".nc";
  std::FILE* f = std::fopen(program.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("G00 X1 Y1 Z0\nG01 X2 F60\n", f);
  std::fclose(f);
  for (const Case& c : cases) {
    SimOptions options;
    options.dir = TANDO_MACHINE_DIR;
    options.program = program;
    options.home = false;
    DryRun run(options);
    std::string error;
    ASSERT_TRUE(run.Prepare(error)) << error;
    c.inject();
    RunReport report = run.Run();
    EXPECT_EQ(report.result, c.expected) << c.name;
    EXPECT_EQ(ExitStatusOf(report.result), c.exitStatus) << c.name;
    EXPECT_EQ(report.line, 1) << c.name;
    EXPECT_EQ(report.blocks, 0) << c.name;
    EXPECT_LT(report.timeSeconds, 0.1) << c.name;
    ASSERT_EQ(report.messages.size(), c.message ? 1u : 0u) << c.name;
    if (c.message) {
      EXPECT_EQ(report.messages[0].text, c.message);
    }
  }
  std::remove(program.c_str());
}

// Writes `text` to a program file of the test's own; its path.
std::string WriteProgram(const char* name, const char* text) {
  const std::string path = testing::TempDir() + name + "-" + std::to_string(getpid()) + ".nc";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f) {
    std::fputs(text, f);
    std::fclose(f);
  }
  return path;
}

TEST(DryRunFaults, StopsMidContourNameTheBlockCutShort) {
  struct Case {
    const char* name;
    const char* program;  // lines 2 and 3 one contour, ended by the corner to line 4
    bool home;
    bool dropZ;           // Z's servo drops out once X has passed 2.5
    RunResult expected;
    const char* message;  // or null
  } cases[] = {
      {"servo", "G00 X1 Y1 Z0\nG01 X4 F60\nG01 X8\nG01 Y3\n", false, true, RunResult::Servo,
       "Z servo switched off: motion stopped"},
      {"travel limit", "G00 X1 Y1 Z0\nG01 X12.5 F120\nG01 X13\nG01 Y3\n", true, false, RunResult::Limit,
       "Programmed move exceeds the range of motion"},  // xmax 12
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = WriteProgram("contour_stop_test", c.program);
    SimOptions options;
    options.dir = TANDO_MACHINE_DIR;
    options.program = program;
    options.home = c.home;
    options.contouring = true;
    DryRun run(options);
    std::string error;
    ASSERT_TRUE(run.Prepare(error)) << error;
    bool dropped = false;
    if (c.dropZ) {
      vekbus::SimSetTrace([&](const vekbus::Command&) {
        vekbus::AxisView x{};
        if (dropped || !vekbus::SimGetAxis(1, &x) || x.actual < 2.5 * 2000) return;
        vekbus::SimDropServo(3);
        dropped = true;
      });
    }
    RunReport report = run.Run();
    vekbus::SimSetTrace({});
    std::remove(program.c_str());
    EXPECT_EQ(dropped, c.dropZ);
    EXPECT_EQ(report.result, c.expected);
    EXPECT_EQ(report.line, 2);
    ASSERT_EQ(report.messages.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(report.messages[0].text, c.message);
      EXPECT_EQ(report.messages[0].line, 2);
    }
  }
}

}  // namespace
