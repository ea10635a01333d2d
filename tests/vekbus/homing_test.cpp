// Home searches as the console runs them: arm on the switch turning on and jog +, then
// arm on it turning off and jog -, each waiting for the armed bit to clear.
#include <vector>

#include "tests/vekbus/sim_fixture.h"

namespace vekbus_test {
namespace {

class HomingTest : public SimTest {
 protected:
  static constexpr int32_t kJog = 65536;  // 1 count/tick
  static constexpr uint8_t kAxis = 3;

  // The console's search of one axis; returns the homing modes it armed, in order, or
  // stops with a failure when a search does not end within the limit.
  std::vector<int> Home(double limit_s = 20) {
    std::vector<int> armed;
    VekNoOp(kAxis);
    if (!(VekGetStat(kAxis) & VEK_STAT_HOME_SWITCH)) {
      Search(0x11, 0xB2, limit_s);
      armed.push_back(0x11);
    }
    if (VekGetStat(kAxis) & VEK_STAT_HOME_SWITCH) {
      Search(0x21, 0xF2, limit_s);
      armed.push_back(0x21);
    }
    ServoResetRelHome(kAxis);
    return armed;
  }

  void Search(uint8_t homing, uint8_t jog, double limit_s) {
    ServoSetHoming(kAxis, homing);
    EXPECT_NE(VekGetStat(kAxis) & VEK_STAT_HOME_ARMED, 0);
    ServoLoadTraj(kAxis, jog, 0, kJog, 0, 0);
    EXPECT_GT(PollUntilStat(kAxis, VEK_STAT_HOME_ARMED, false, limit_s), 0) << "search never ended";
    // Cleared only once the axis is at rest.
    EXPECT_NE(VekGetStat(kAxis) & VEK_STAT_MOVE_DONE, 0);
    EXPECT_NE(ServoGetAux(kAxis) & VEK_AUX_HOME_CAPTURED, 0);
  }

  // Positions after homing count from the switch edge: it lies between -2 and +2.
  static void ExpectSwitchEdgeAtZero() {
    MoveTo(kAxis, 2, kJog);
    SimAdvance(0.5);
    VekNoOp(kAxis);
    EXPECT_EQ(ServoGetPos(kAxis), 2);
    EXPECT_NE(VekGetStat(kAxis) & VEK_STAT_HOME_SWITCH, 0);
    MoveTo(kAxis, -2, kJog);
    SimAdvance(0.5);
    VekNoOp(kAxis);
    EXPECT_EQ(VekGetStat(kAxis) & VEK_STAT_HOME_SWITCH, 0);
  }
};

TEST_F(HomingTest, SearchDirectionsFollowTheSwitchStateAtStart) {
  struct Case {
    const char* what;
    int32_t start;
    std::vector<int> armed;
  };
  const Case cases[] = {
      {"below the switch: positive, then negative", -3000, {0x11, 0x21}},
      {"above the switch: negative only", 4000, {0x21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config_.axis[kAxis - 1].startCounts = c.start;
    config_.axis[kAxis - 1].homeSwitchCounts = 1000;
    ASSERT_EQ(Open(), 3);
    ServoOn(kAxis, 655);
    EXPECT_EQ(Home(), c.armed);
    // The axis came to rest below the switch, within the braking distance (50 counts).
    VekNoOp(kAxis);
    EXPECT_LE(ServoGetPos(kAxis), 0);
    EXPECT_GE(ServoGetPos(kAxis), -60);
    AxisDetail d{};
    ASSERT_TRUE(SimGetAxisDetail(kAxis, &d));
    EXPECT_EQ(d.homeCounts, 0);
    ExpectSwitchEdgeAtZero();
  }
}

TEST_F(HomingTest, MissingSwitchNeverEndsTheSearch) {
  config_.axis[kAxis - 1].homeSwitchPresent = false;
  ASSERT_EQ(Open(), 3);
  ServoOn(kAxis);
  ServoSetHoming(kAxis, 0x11);
  ServoLoadTraj(kAxis, 0xB2, 0, kJog, 0, 0);
  EXPECT_LT(PollUntilStat(kAxis, VEK_STAT_HOME_ARMED, false, 5), 0);
  EXPECT_GT(ServoGetPos(kAxis), 5000);  // ran far past where the switch would be
  EXPECT_EQ(VekGetStat(kAxis) & VEK_STAT_HOME_SWITCH, 0);
}

TEST_F(HomingTest, SwitchRemovedAtRunTimeFreezesTheInput) {
  ASSERT_EQ(Open(), 3);
  ServoOn(kAxis);
  SimSetHomeSwitchPresent(kAxis, false);
  ServoSetHoming(kAxis, 0x11);
  ServoLoadTraj(kAxis, 0xB2, 0, kJog, 0, 0);
  EXPECT_LT(PollUntilStat(kAxis, VEK_STAT_HOME_ARMED, false, 2), 0);
  SimSetHomeSwitchPresent(kAxis, true);  // back, and the axis is now above it
  VekNoOp(kAxis);
  EXPECT_NE(VekGetStat(kAxis) & VEK_STAT_HOME_SWITCH, 0);
  EXPECT_NE(VekGetStat(kAxis) & VEK_STAT_HOME_ARMED, 0);  // no edge was seen
}

TEST_F(HomingTest, ResetRelHomeWithoutACaptureKeepsThePowerOnCount) {
  config_.axis[kAxis - 1].startCounts = 777;
  ASSERT_EQ(Open(), 3);
  ServoResetRelHome(kAxis);
  EXPECT_EQ(ServoGetPos(kAxis), 777);
}

}  // namespace
}  // namespace vekbus_test
