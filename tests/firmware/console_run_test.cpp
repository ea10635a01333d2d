// SPDX-License-Identifier: Apache-2.0
// The controller firmware in QEMU (the core with the simulated plant), driven by tando-sim
// over the emulated board's serial line, against the simulated machine "SIM" run on the same
// machine file.
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "tests/firmware/controller_fixture.h"
#include "tests/firmware/line_relay.h"

namespace firmware_test {
namespace {

TEST_F(Firmware, SquareWithHomingRunsAsOnTheSimulatedMachine) {
  ASSERT_NO_FATAL_FAILURE(Boot());
  ASSERT_NO_FATAL_FAILURE(PlaceSwitches());
  ExpectSameRun(Run("", "square.txt", true), Run("", "square.txt", false));
}

TEST_F(Firmware, ContouredArcsRunAsOnTheSimulatedMachine) {
  ASSERT_NO_FATAL_FAILURE(Boot());
  ExpectSameRun(Run("--no-home --contouring", "contour.nc", true), Run("--no-home --contouring", "contour.nc", false));
}

// Through a relay that loses 2 % of the frames each way and alters a byte of another 2 %:
// the line's repeats and the confirmed path starts leave the run as on a clean line,
// homing included.
TEST_F(Firmware, ALossyLineChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Boot());
  ASSERT_NO_FATAL_FAILURE(PlaceSwitches());
  LineRelay relay;
  ASSERT_TRUE(relay.Start(qemu_.fd(), Path("relay.line"), {0.02, 0.02}, 1));
  const Outcome port = RunOn(relay.link(), "--contouring", "contour.nc");
  relay.Stop();
  ExpectSameRun(port, Run("--contouring", "contour.nc", false));
  for (const LineRelay::Counts& way : {relay.toDevice(), relay.toConsole()}) {
    EXPECT_GT(way.dropped, 0);
    EXPECT_GT(way.corrupted, 0);
  }
}

// X counts down in the machine's plus direction: its switch lies below -1000 counts.
TEST_F(Firmware, ReversedAxisHomes) {
  ASSERT_NO_FATAL_FAILURE(SetKey("xscale:", "-2000.0"));
  Write("short.nc", "G00 X1 Y0.5 Z0\nM30\n");
  ASSERT_NO_FATAL_FAILURE(Boot());
  ASSERT_NO_FATAL_FAILURE(PlaceSwitches());
  ExpectSameRun(Run("", "short.nc", true), Run("", "short.nc", false));
}

// The console frozen in the middle of a path: once the controller has heard nothing for its
// watchdog time, every axis has stopped and holds, and the status says why.
TEST_F(Firmware, WatchdogStopsTheAxesWhenTheConsoleStops) {
  ASSERT_NO_FATAL_FAILURE(SetKey("bufsize:", kLongBuffer));
  Write("long.nc", "G01 X6 F60\nG00 X0\n");
  ASSERT_NO_FATAL_FAILURE(Boot());
  StartConsole("--no-home", "long.nc");
  ASSERT_NO_FATAL_FAILURE(WaitForPath());
  ASSERT_EQ(kill(console_, SIGSTOP), 0);
  // The watchdog time, then the stop from 1 in/s at 10 in/s^2 (0.1 s) with room to spare.
  ASSERT_NO_FATAL_FAILURE(WaitTicks(kWatchdogTicks + 1000));
  const Status x = Ask(1);
  ASSERT_TRUE(x.valid);
  EXPECT_TRUE(x.stat & 0x40) << "watchdog bit";
  EXPECT_TRUE(x.stat & 0x01) << "at rest";
  EXPECT_FALSE(x.aux & 0x40) << "no longer in path mode";
  EXPECT_TRUE(x.aux & 0x04) << "servo on, holding";
  EXPECT_GT(x.pos, 0);
  EXPECT_LT(x.pos, 6 * kCountsPerInch);  // stopped short of the line's end
  ASSERT_NO_FATAL_FAILURE(WaitTicks(200));
  EXPECT_EQ(Ask(1).pos, x.pos) << "holds";
}

// The line closed in the middle of a path (console and terminal gone): the controller stops
// and holds; a new console finds the three servos and homes.
TEST_F(Firmware, ClosedLineHoldsAndANewConsoleHomes) {
  ASSERT_NO_FATAL_FAILURE(SetKey("bufsize:", kLongBuffer));
  Write("long.nc", "G01 X6 F60\nG00 X0\n");
  Write("short.nc", "G00 X1 Y0.5 Z0\nM30\n");
  ASSERT_NO_FATAL_FAILURE(Boot());
  ASSERT_NO_FATAL_FAILURE(PlaceSwitches());
  StartConsole("--no-home", "long.nc");
  ASSERT_NO_FATAL_FAILURE(WaitForPath());
  kill(console_, SIGKILL);
  waitpid(console_, nullptr, 0);
  console_ = -1;
  qemu_.CloseLine();
  ASSERT_NO_FATAL_FAILURE(WaitTicks(kWatchdogTicks + 1000));
  ASSERT_GE(qemu_.OpenLine(), 0);
  Status x;
  for (int i = 0; i < 100 && !x.valid; ++i) x = Ask(1);
  ASSERT_TRUE(x.valid);
  EXPECT_TRUE(x.stat & 0x40) << "watchdog bit";
  EXPECT_FALSE(x.aux & 0x40) << "no longer in path mode";
  EXPECT_TRUE(x.aux & 0x04) << "servo on, holding";
  ExpectSameRun(Run("", "short.nc", true), Run("", "short.nc", false));
}

}  // namespace
}  // namespace firmware_test
