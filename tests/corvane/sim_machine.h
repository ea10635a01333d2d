// Test fixture: the simulated three-axis machine in virtual time, servos on and holding,
// status items defined, with every bus command recorded as one line of text.
#ifndef TESTS_CORVANE_SIM_MACHINE_H
#define TESTS_CORVANE_SIM_MACHINE_H

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "vekbus/sim.h"
#include "vekbus/vekbus.h"

namespace corvane_test {

// "ServoAddPathpoints 1 [64 192] 30", "VekNoOp 2", "ServoStopMotor 2 1 -> 0" (refused).
inline std::string FormatCommand(const vekbus::Command& c) {
  std::ostringstream s;
  s << c.name << ' ' << int(c.addr);
  if (std::strcmp(c.name, "ServoAddPathpoints") == 0) {
    s << " [";
    for (int i = 0; i < c.npoints; ++i) s << (i ? " " : "") << c.points[i];
    s << "] " << c.args[1];
  } else {
    for (int i = 0; i < c.nargs; ++i) s << ' ' << c.args[i];
  }
  if (!c.result) s << " -> 0";
  return s.str();
}

class SimMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    vekbus::SimConfig config;
    config.clock = vekbus::Clock::Virtual;
    vekbus::SimConfigure(config);
    ASSERT_EQ(VekInit("SIM", 115200), 3);
    VekSetMessageHandler(
        [](const char* text, int isError, void* self) {
          static_cast<SimMachine*>(self)->messages.push_back((isError ? "error: " : "") +
                                                             std::string(text));
        },
        this);
    for (uint8_t addr = 1; addr <= 3; ++addr) {
      ASSERT_TRUE(VekDefineStatus(addr, 0xC9));
      ASSERT_TRUE(ServoStopMotor(addr, 5));  // servo on, holding
    }
    vekbus::SimSetTrace([this](const vekbus::Command& c) {
      trace.push_back(FormatCommand(c));
      if (std::strcmp(c.name, "ServoAddPathpoints") == 0 && c.addr >= 1 && c.addr <= 3)
        sent[c.addr - 1].insert(sent[c.addr - 1].end(), c.points, c.points + c.npoints);
    });
  }
  void TearDown() override {
    vekbus::SimSetTrace({});
    VekShutdown();
    VekSetMessageHandler(nullptr, nullptr);
  }
  vekbus::AxisView Axis(uint8_t addr) {
    vekbus::AxisView v{};
    EXPECT_TRUE(vekbus::SimGetAxis(addr, &v));
    return v;
  }
  std::vector<std::string> TakeTrace() {
    std::vector<std::string> t;
    t.swap(trace);
    return t;
  }

  std::vector<std::string> trace;
  std::vector<int32_t> sent[3];  // every path point sent to X, Y, Z
  std::vector<std::string> messages;
};

}  // namespace corvane_test

#endif
