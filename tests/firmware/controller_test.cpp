// SPDX-License-Identifier: Apache-2.0
// The controller image under QEMU on its own line: its addresses, and the simulation-only
// command that only the emulated controller takes.
#include <string>

#include "tests/firmware/controller_fixture.h"

namespace firmware_test {
namespace {

TEST_F(Firmware, AnswersAtItsThreeAddressesOnly) {
  ASSERT_NO_FATAL_FAILURE(Boot());
  for (uint8_t addr : {1, 2, 3}) {
    const Status s = Ask(addr);
    ASSERT_TRUE(s.valid) << int(addr);
    EXPECT_EQ(s.aux & 0x04, 0) << "servo off at power-up";
    EXPECT_EQ(s.pos, 0);
  }
  EXPECT_FALSE(Ask(4).valid);
}

// The emulated controller takes its home switches from the console's machine file; a board
// image refuses: its switches are real. The board image runs on the emulated chip with every
// pin reading low, so both address pins count: it answers at 1 + 9, 11 and 12.
TEST_F(Firmware, OnlyTheSimulatedMachineTakesItsSwitchesFromTheLine) {
  ASSERT_NO_FATAL_FAILURE(Boot());
  ASSERT_NO_FATAL_FAILURE(PlaceSwitches());
  qemu_.Stop();
  ASSERT_NO_FATAL_FAILURE(SetKey("xaxis:", "10"));
  ASSERT_NO_FATAL_FAILURE(SetKey("yaxis:", "11"));
  ASSERT_NO_FATAL_FAILURE(SetKey("zaxis:", "12"));
  ASSERT_NO_FATAL_FAILURE(Boot("tando-fw-f411", 10));
  EXPECT_FALSE(Ask(1).valid);
  std::string said;
  EXPECT_EQ(SetUpDevice(&said), 1);
  for (const char* addr : {"10", "11", "12"})
    EXPECT_NE(said.find(std::string("address ") + addr + " refused the home switch"), std::string::npos) << said;
}

}  // namespace
}  // namespace firmware_test
