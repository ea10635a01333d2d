// Injected faults: a controller that stops answering, a servo that drops out, an axis that
// is blocked, and the following error that trips the servo.
#include "tests/vekbus/sim_fixture.h"

namespace vekbus_test {
namespace {

using FaultsTest = SimTest;

TEST_F(FaultsTest, SilentControllerFailsEveryCommandAndKeepsItsLastSnapshot) {
  ASSERT_EQ(Open(), 3);
  ServoOn(2);
  ServoLoadTraj(2, 0xB2, 0, 65536, 0, 0);
  SimAdvance(0.5);
  VekNoOp(2);
  const int32_t pos = ServoGetPos(2);
  const uint8_t stat = VekGetStat(2), aux = ServoGetAux(2);

  SimSetSilent(2, true);
  const int32_t pts[1] = {5};
  EXPECT_EQ(VekNoOp(2), 0);
  EXPECT_EQ(ServoStopMotor(2, 3), 0);
  EXPECT_EQ(ServoLoadTraj(2, 0xB2, 0, 0, 0, 0), 0);
  EXPECT_EQ(ServoAddPathpoints(2, 1, pts, 30), 0);
  EXPECT_EQ(ServoStartPathMode(2, 2), 0);
  SimAdvance(0.5);
  EXPECT_EQ(VekNoOp(2), 0);
  EXPECT_EQ(ServoGetPos(2), pos);
  EXPECT_EQ(VekGetStat(2), stat);
  EXPECT_EQ(ServoGetAux(2), aux);
  EXPECT_EQ(ServoGetStopCtrl(2), 5);  // the refused byte is not taken as sent
  EXPECT_EQ(VekNoOp(1), 1);           // the others still answer

  // The commands never reached it: the jog went on, and it answers again when back.
  SimSetSilent(2, false);
  ASSERT_EQ(VekNoOp(2), 1);
  EXPECT_GT(ServoGetPos(2), pos + 900);  // 0.5 s at 1 count/tick, and more
  EXPECT_NE(ServoGetAux(2) & VEK_AUX_SERVO_ON, 0);
}

TEST_F(FaultsTest, DroppedServoStopsTheAxisWhereItIs) {
  ASSERT_EQ(Open(), 3);
  ServoOn(1);
  MoveTo(1, 20000, 65536);
  SimAdvance(1.0);
  SimDropServo(1);
  VekNoOp(1);
  EXPECT_EQ(ServoGetAux(1) & VEK_AUX_SERVO_ON, 0);
  EXPECT_EQ(ServoGetPError(1), 0);
  const int32_t at = ServoGetPos(1);
  SimAdvance(1.0);
  VekNoOp(1);
  EXPECT_EQ(ServoGetPos(1), at);
  EXPECT_GT(at, 1000);
  EXPECT_LT(at, 20000);
}

TEST_F(FaultsTest, FollowingErrorGrowsWithSpeedAndPosPlusErrorIsTheCommand) {
  ASSERT_EQ(Open(), 3);
  ServoOn(1, 0);
  for (int32_t vel : {65536, 4 * 65536}) {
    ServoLoadTraj(1, 0xB2, 0, vel, 0, 0);
    SimAdvance(0.1);
    VekNoOp(1);
    const double countsPerTick = vel / 65536.0;
    EXPECT_NEAR(ServoGetPError(1), 3.5 * countsPerTick, 1.0);
    EXPECT_EQ(ServoGetPos(1) + ServoGetPError(1), Axis(1).commanded);
  }
}

TEST_F(FaultsTest, PositionErrorSaturatesAtSixteenBits) {
  ASSERT_EQ(Open(), 3);
  ServoOn(1, 0);
  SimSetBlocked(1, true);
  ServoLoadTraj(1, 0xB2, 0, 100 * 65536, 0, 0);  // no error limit set
  SimAdvance(0.5);
  VekNoOp(1);
  EXPECT_EQ(ServoGetPError(1), 32767);
  EXPECT_EQ(ServoGetPos(1), 0);
}

TEST_F(FaultsTest, BlockedAxisTripsTheServoOnTheErrorLimit) {
  ASSERT_EQ(Open(), 3);
  ServoSetGain(3, 100, 1000, 0, 0, 255, 0, 500, 1, 0);
  ServoOn(3);
  ServoLoadTraj(3, 0xB2, 0, 65536, 0, 0);
  SimAdvance(0.5);
  VekNoOp(3);
  const int32_t blockedAt = ServoGetPos(3);
  SimSetBlocked(3, true);

  // About 500 ticks of command at 1 count/tick pass the limit.
  const double seconds =
      PollUntil(3, [] { return !(ServoGetAux(3) & VEK_AUX_SERVO_ON); }, 2.0);
  EXPECT_NEAR(seconds / kTick, 500, 10);
  EXPECT_NE(VekGetStat(3) & VEK_STAT_POS_ERR_TRIP, 0);
  EXPECT_EQ(ServoGetPos(3), blockedAt);
  EXPECT_EQ(ServoGetPError(3), 0);

  ServoClearBits(3);
  EXPECT_EQ(VekGetStat(3) & VEK_STAT_POS_ERR_TRIP, 0);
  EXPECT_EQ(ServoGetAux(3) & VEK_AUX_SERVO_ON, 0);  // stays off until switched on
}

TEST_F(FaultsTest, FaultsAreClearedByVekInit) {
  ASSERT_EQ(Open(), 3);
  SimSetSilent(1, true);
  SimSetBlocked(2, true);
  ASSERT_EQ(Open(), 3);
  EXPECT_EQ(VekNoOp(1), 1);
  ServoOn(2);
  MoveTo(2, 100, 65536);
  SimAdvance(0.5);
  VekNoOp(2);
  EXPECT_EQ(ServoGetPos(2), 100);
}

}  // namespace
}  // namespace vekbus_test
