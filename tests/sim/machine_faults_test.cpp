// A servo that drops out and a controller that stops answering, injected into the
// simulated machine once the dry run is ready to press Start: the first tick finds the
// fault before any block runs, and the run ends with the fault's own result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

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

}  // namespace
