// Point-to-point moves and velocity runs of one simulated controller over time.
#include <cmath>
#include <tuple>
#include <vector>

#include "tests/vekbus/sim_fixture.h"

namespace vekbus_test {
namespace {

using TrajectoryTest = SimTest;

// Ticks a trapezoidal move of d counts takes at speed v (counts/tick) and acceleration a.
double TrapezoidTicks(double d, double v, double a) {
  if (a <= 0) return d / v;
  return d >= v * v / a ? d / v + v / a : 2 * std::sqrt(d / a);
}

TEST_F(TrajectoryTest, MoveArrivesExactlyInTheTrapezoidTimeWithoutOvershoot) {
  struct Case {
    const char* what;
    int32_t from, to, vel, acc;
  };
  const Case cases[] = {
      {"long move reaches full speed", 0, 20000, 67109, 343},
      {"short move is a triangle", 0, 50, 67109, 343},
      {"negative direction", 5000, -3000, 131072, 655},
      {"acceleration 0 steps to full speed", 100, 1100, 65536, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config_.axis[0].startCounts = c.from;
    ASSERT_EQ(Open(), 3);
    ServoOn(1, c.acc);
    MoveTo(1, c.to, c.vel);
    EXPECT_EQ(VekGetStat(1) & VEK_STAT_MOVE_DONE, 0);
    SimResetExtents();

    const double seconds = PollUntilStat(1, VEK_STAT_MOVE_DONE, true, 30);
    const double predicted = TrapezoidTicks(std::abs(c.to - c.from), c.vel / 65536.0, c.acc / 65536.0);
    ASSERT_GT(seconds, 0);
    EXPECT_NEAR(seconds / kTick, predicted, 0.002 * predicted + 4);

    // Settled on the target: the actual position never passed it.
    SimAdvance(0.05);
    VekNoOp(1);
    EXPECT_EQ(ServoGetPos(1), c.to);
    EXPECT_EQ(ServoGetPError(1), 0);
    const AxisView v = Axis(1);
    EXPECT_EQ(c.to > c.from ? v.maxActual : v.minActual, c.to);
  }
}

TEST_F(TrajectoryTest, VelocityRunReachesSpeedThenDeceleratesToRest) {
  struct Case {
    uint8_t mode;
    int dir;
  };
  for (const Case c : {Case{0xB2, +1}, Case{0xF2, -1}}) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(Open(), 3);
    const int32_t vel = 2 * 65536, acc = 655;  // 2 counts/tick, 0.01 counts/tick^2: 200 ticks to speed
    ServoOn(2, acc);
    ServoLoadTraj(2, c.mode, 0, vel, 0, 0);
    const double rampUp = PollUntilStat(2, VEK_STAT_MOVE_DONE, true, 5);
    EXPECT_NEAR(rampUp / kTick, 200, 4);

    // At speed: the position changes by 2 counts per tick in the run's direction.
    VekNoOp(2);
    const int32_t p0 = ServoGetPos(2);
    SimAdvance(1000 * kTick);
    VekNoOp(2);
    EXPECT_NEAR((ServoGetPos(2) - p0) * c.dir, 2000, 10);

    // Velocity 0: decelerates at the loaded acceleration; done once at rest.
    VekNoOp(2);
    const int32_t atStop = ServoGetPos(2) + ServoGetPError(2);
    ServoLoadTraj(2, 0xB2, 0, 0, 0, 0);
    EXPECT_EQ(VekGetStat(2) & VEK_STAT_MOVE_DONE, 0);
    const double rampDown = PollUntilStat(2, VEK_STAT_MOVE_DONE, true, 5);
    EXPECT_NEAR(rampDown / kTick, 200, 4);
    const int32_t rest = Axis(2).commanded;
    SimAdvance(0.5);
    EXPECT_EQ(Axis(2).actual, rest);
    EXPECT_NEAR((rest - atStop) * c.dir, 200, 12);  // v^2 / 2a = 200 counts
  }
}

TEST_F(TrajectoryTest, ServoOffAxisDoesNotMoveAndCommandFollowsActual) {
  ASSERT_EQ(Open(), 3);
  ServoStopMotor(1, 0x22);
  ServoStopMotor(1, 3);
  ServoLoadTraj(1, 0x84, 0, 0, 343, 0);
  MoveTo(1, 5000, 65536);
  ServoLoadTraj(2, 0xB2, 0, 65536, 0, 0);
  SimAdvance(1.0);
  for (uint8_t a : {1, 2}) {
    VekNoOp(a);
    EXPECT_EQ(ServoGetAux(a) & VEK_AUX_SERVO_ON, 0);
    EXPECT_EQ(ServoGetPos(a), 0);
    EXPECT_EQ(ServoGetPError(a), 0);
  }
}

TEST_F(TrajectoryTest, HoldingStopIsReleasedByAStartedTrajectory) {
  ASSERT_EQ(Open(), 3);
  ServoOn(1);
  EXPECT_NE(ServoGetAux(1) & VEK_AUX_SERVO_ON, 0);
  MoveTo(1, 3000, 65536);
  ASSERT_GT(PollUntilStat(1, VEK_STAT_MOVE_DONE, true, 10), 0);
  EXPECT_EQ(ServoGetPos(1) + ServoGetPError(1), 3000);
  // A jog after servo on runs too, and an abrupt stop (5) holds where the command is.
  ServoLoadTraj(1, 0xF2, 0, 65536, 0, 0);
  SimAdvance(0.2);
  ServoStopMotor(1, 5);
  const int32_t held = Axis(1).commanded;
  SimAdvance(0.2);
  EXPECT_EQ(Axis(1).commanded, held);
  EXPECT_EQ(Axis(1).actual, held);
  EXPECT_LT(held, 3000);
}

TEST_F(TrajectoryTest, StopByteOneNeitherSwitchesAServoOnNorOff) {
  ASSERT_EQ(Open(), 3);
  ServoStopMotor(1, 3);
  ServoStopMotor(1, ServoGetStopCtrl(1) & 0x01);
  EXPECT_EQ(ServoGetAux(1) & VEK_AUX_SERVO_ON, 0);
  ServoStopMotor(2, 5);
  ServoStopMotor(2, ServoGetStopCtrl(2) & 0x01);
  EXPECT_NE(ServoGetAux(2) & VEK_AUX_SERVO_ON, 0);
  EXPECT_EQ(ServoGetStopCtrl(2), 1);
}

TEST_F(TrajectoryTest, InstantMovesArriveAtOnce) {
  config_.instantMoves = true;
  ASSERT_EQ(Open(), 3);
  ServoOn(3);
  const double t0 = SimTime();
  MoveTo(3, -12345, 1000);
  EXPECT_NE(VekGetStat(3) & VEK_STAT_MOVE_DONE, 0);
  EXPECT_EQ(ServoGetPos(3), -12345);
  EXPECT_EQ(ServoGetPError(3), 0);
  EXPECT_LT(SimTime() - t0, 0.01);  // only the line time
}

// Three axes at once: a run the watchdog stops, a run kept fed, a move that arrives on the
// way. One long step of the clock must leave every axis exactly where single ticks do.
TEST_F(TrajectoryTest, OneLongAdvanceMovesTheAxesAsSingleTicksDo) {
  config_.watchdogSeconds = 0.25;
  auto run = [&](bool singleTicks) {
    EXPECT_EQ(Open(), 3);
    ServoOn(1);
    ServoOn(2);
    ServoOn(3, 65536);
    ServoLoadTraj(1, 0xB2, 0, 65536 * 3, 0, 0);
    ServoLoadTraj(2, 0xB2 | 0x40, 0, 65536 * 2, 0, 0);
    MoveTo(3, 2500, 65536 * 10);
    SimAdvance(200.5 * kTick);
    VekNoOp(2);  // feeds axis 2 only
    if (singleTicks) {
      for (int i = 0; i < 400; ++i) SimAdvance(kTick);
    } else {
      SimAdvance(400 * kTick);
    }
    std::vector<std::tuple<int32_t, int32_t, int, int, int, int32_t, int32_t>> axes;
    for (uint8_t addr = 1; addr <= 3; ++addr) {
      const AxisView v = Axis(addr);
      axes.emplace_back(v.actual, v.commanded, v.perror, v.stat, v.aux, v.minActual, v.maxActual);
    }
    return std::make_pair(axes, SimTime());
  };
  const auto longStep = run(false);
  const auto ticks = run(true);
  EXPECT_EQ(longStep.first, ticks.first);
  EXPECT_DOUBLE_EQ(longStep.second, ticks.second);
  EXPECT_NE(std::get<3>(longStep.first[0]) & VEK_STAT_WATCHDOG, 0);  // stopped on the way
  EXPECT_EQ(std::get<3>(longStep.first[1]) & VEK_STAT_WATCHDOG, 0);  // fed, still running
  EXPECT_EQ(std::get<0>(longStep.first[2]), 2500);                   // arrived on the way
}

}  // namespace
}  // namespace vekbus_test
