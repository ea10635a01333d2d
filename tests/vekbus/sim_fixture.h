// A simulated network on the virtual clock, opened fresh for each test, and the small
// moves the tests make on it.
#ifndef TESTS_VEKBUS_SIM_FIXTURE_H
#define TESTS_VEKBUS_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "vekbus/sim.h"
#include "vekbus/vekbus.h"

namespace vekbus_test {

using namespace vekbus;

constexpr double kTick = 1.0 / 1953.12;  // seconds

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorPrinting(0);
    config_.clock = Clock::Virtual;
  }
  void TearDown() override {
    SimSetTrace({});
    VekShutdown();
    SimConfigure(SimConfig{});
    ErrorPrinting(1);
  }

  int Open() {
    SimConfigure(config_);
    return VekInit("SIM", 115200);
  }

  static AxisView Axis(uint8_t addr) {
    AxisView v{};
    EXPECT_TRUE(SimGetAxis(addr, &v));
    return v;
  }

  // Polls the controller with no-ops (as the console does) until done() or the limit;
  // returns the simulated seconds it took, or -1 when the limit passed first.
  static double PollUntil(uint8_t addr, const std::function<bool()>& done, double limit_s) {
    const double start = SimTime();
    while (SimTime() - start < limit_s) {
      if (!VekNoOp(addr)) return -1;
      if (done()) return SimTime() - start;
    }
    return -1;
  }

  static double PollUntilStat(uint8_t addr, uint8_t bit, bool set, double limit_s) {
    return PollUntil(addr, [&] { return ((VekGetStat(addr) & bit) != 0) == set; }, limit_s);
  }

  // Servo on, holding, with an acceleration loaded (counts/tick^2 x 65536).
  static void ServoOn(uint8_t addr, int32_t acc = 343) {
    ServoStopMotor(addr, 5);
    ServoLoadTraj(addr, 0x84, 0, 0, acc, 0);
  }

  static void MoveTo(uint8_t addr, int32_t pos, int32_t vel) { ServoLoadTraj(addr, 0x93, pos, vel, 0, 0); }

  SimConfig config_;
};

}  // namespace vekbus_test

#endif
