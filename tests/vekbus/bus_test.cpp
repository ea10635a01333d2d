// The C interface: opening, controller counts, readers from the last reply, values read
// back, the line time of each exchange, the trace and the messages.
#include <string>
#include <vector>

#include "tests/vekbus/sim_fixture.h"

namespace vekbus_test {
namespace {

using BusTest = SimTest;

// Every command once, on one address; returns the results.
std::vector<int> EveryCommand(uint8_t a) {
  const int32_t pts[2] = {10, 20};
  // A braced list evaluates its calls left to right, so the commands go out in the order written.
  // Its thirteen entries are the 13 in the call count checked further down; adding a command here
  // means raising that number too.
  return {VekNoOp(a),
          VekDefineStatus(a, 0xC9),
          ServoSetIoCtrl(a, 24),
          ServoStopMotor(a, 5),
          ServoClearBits(a),
          ServoSetGain(a, 1, 2, 3, 4, 5, 6, 7, 8, 9),
          ServoSetPhase(a, 1, 2, 170),
          ServoLoadTraj(a, 0x93, 100, 65536, 0, 0),
          ServoSetHoming(a, 0x11),
          ServoResetRelHome(a),
          ServoInitPath(a),
          ServoAddPathpoints(a, 2, pts, 30),
          ServoStartPathMode(a, a)};
}

// Eight readers, matching the 8 in the call count below.
void ExpectReadersZero(uint8_t a) {
  EXPECT_EQ(VekGetStat(a), 0);
  EXPECT_EQ(ServoGetAux(a), 0);
  EXPECT_EQ(ServoGetPos(a), 0);
  EXPECT_EQ(ServoGetPError(a), 0);
  EXPECT_EQ(ServoGetNPoints(a), 0);
  EXPECT_EQ(ServoGetStopCtrl(a), 0);
  EXPECT_EQ(ServoGetIoCtrl(a), 0);
  EXPECT_EQ(VekGetStatItems(a), 0);
}

// Once a network has been opened, every call made while none is open is counted: a
// console must make none after its communication stop.
TEST_F(BusTest, CommandsFailAndReadersAreZeroWhileNoNetworkIsOpen) {
  config_.axis[0].startCounts = 1234;
  // The VekShutdown at the end of the first pass sets up the second, so the same checks run in
  // both states.
  for (const char* when : {"before VekInit", "after VekShutdown"}) {
    SCOPED_TRACE(when);
    // Counts are compared as differences, so calls made earlier do not matter.
    const long before = VekCallsAfterShutdown();
    for (int r : EveryCommand(1)) EXPECT_EQ(r, 0);
    ExpectReadersZero(1);
    // Checked on the second pass only, where the Open() of the first pass guarantees that a
    // network has been opened and counting applies.
    if (std::string(when) == "after VekShutdown") {
      EXPECT_EQ(VekCallsAfterShutdown() - before, 13 + 8);  // every command and reader above
    }
    // Failed commands take no line time, and on the second pass the clock reads zero again
    // although the first pass moved it.
    EXPECT_EQ(SimTime(), 0.0);
    ASSERT_EQ(Open(), 3);
    const long open = VekCallsAfterShutdown();
    VekNoOp(1);
    EXPECT_EQ(ServoGetPos(1), 1234);
    EXPECT_EQ(VekCallsAfterShutdown(), open);
    VekShutdown();
  }
}

TEST_F(BusTest, ControllersAnswerAtAddressesOneToN) {
  for (int n : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(n);
    config_.controllers = n;
    ASSERT_EQ(Open(), n);
    // Runs from 0 to one past the largest network. With n = 2, addresses 1 and 2 return 1, while
    // 0, 3, 4 and 5 return 0.
    for (int a = 0; a <= 5; ++a) {
      EXPECT_EQ(VekNoOp(static_cast<uint8_t>(a)), a >= 1 && a <= n ? 1 : 0) << "address " << a;
    }
    for (int r : EveryCommand(static_cast<uint8_t>(n + 1))) EXPECT_EQ(r, 0);
  }
}

TEST_F(BusTest, OtherPortsFindNoController) {
  EXPECT_EQ(VekInit("COM1", 115200), 0);
  // The port name is case-sensitive.
  EXPECT_EQ(VekInit("sim", 115200), 0);
  EXPECT_EQ(VekInit(nullptr, 115200), 0);
  // A baud rate of 0 finds nothing even on the port name SIM.
  EXPECT_EQ(VekInit("SIM", 0), 0);
  EXPECT_EQ(VekNoOp(1), 0);
}

TEST_F(BusTest, EveryCommandIsAcceptedByAnAnsweringController) {
  ASSERT_EQ(Open(), 3);
  for (int r : EveryCommand(2)) EXPECT_EQ(r, 1);
}

TEST_F(BusTest, ReadersAnswerFromTheLastReplyWithoutTraffic) {
  ASSERT_EQ(Open(), 3);
  int traffic = 0;
  SimSetTrace([&](const Command&) { ++traffic; });
  ServoOn(1);
  ServoLoadTraj(1, 0xB2, 0, 65536, 0, 0);
  SimAdvance(0.2);
  // Taken after the motion has been started, so any later difference could come only from the
  // readers or SimAdvance.
  const int before = traffic;
  const double t = SimTime();
  const int32_t pos = ServoGetPos(1);
  SimAdvance(0.2);
  EXPECT_EQ(ServoGetPos(1), pos);  // the axis moved, the reply is older
  EXPECT_EQ(traffic, before);
  EXPECT_NEAR(SimTime() - t, 0.2, kTick);
  VekNoOp(1);  // any command refreshes
  // The 0.2 s advanced since the old reply must show up as more than 300 counts of travel.
  EXPECT_GT(ServoGetPos(1), pos + 300);
  EXPECT_EQ(ServoGetPos(1), Axis(1).actual);
}

TEST_F(BusTest, SettingsAreStoredAndReadBack) {
  ASSERT_EQ(Open(), 3);
  ServoSetIoCtrl(2, 24);
  // Two stops in a row with different values: the later one wins, so 3 is read back below.
  ServoStopMotor(2, 0x22);
  ServoStopMotor(2, 3);
  VekDefineStatus(2, 0xC9);
  // All nine values differ, so two swapped arguments would fail the checks below.
  ServoSetGain(2, 100, 1000, 5, 6, 255, 7, 4000, 1, 9);
  ServoSetPhase(2, 12, 34, 170);
  ServoLoadTraj(2, 0x84, 0, 0, 343, 0);
  EXPECT_EQ(ServoGetIoCtrl(2), 24);
  EXPECT_EQ(ServoGetStopCtrl(2), 3);
  EXPECT_EQ(VekGetStatItems(2), 0xC9);
  EXPECT_EQ(ServoGetIoCtrl(1), 0);  // per controller

  AxisDetail d{};
  ASSERT_TRUE(SimGetAxisDetail(2, &d));
  EXPECT_EQ(d.gains.kp, 100);
  EXPECT_EQ(d.gains.kd, 1000);
  EXPECT_EQ(d.gains.ki, 5);
  EXPECT_EQ(d.gains.il, 6);
  EXPECT_EQ(d.gains.ol, 255);
  EXPECT_EQ(d.gains.cl, 7);
  EXPECT_EQ(d.gains.el, 4000);
  EXPECT_EQ(d.gains.sr, 1);
  EXPECT_EQ(d.gains.dc, 9);
  EXPECT_EQ(d.padv, 12);
  EXPECT_EQ(d.poff, 34);
  EXPECT_EQ(d.maxPwm, 170);
  EXPECT_EQ(d.statItems, 0xC9);
  EXPECT_EQ(d.loadedAcc, 343);
  const AxisView v = Axis(2);
  EXPECT_EQ(v.ioCtrl, 24);
  EXPECT_EQ(v.stopCtrl, 3);
  // With three controllers, address 4 has no detail to give and the call returns false.
  EXPECT_FALSE(SimGetAxisDetail(4, &d));
}

// A no-op is 4 bytes out and 10 back: 140 bits at 115200 baud. Nothing is lost to rounding.
TEST_F(BusTest, EachExchangeTakesItsLineTimeOnTheVirtualClock) {
  ASSERT_EQ(Open(), 3);
  const double t0 = SimTime();
  // 14 bytes at 10 bits each make 140 bits, so a thousand exchanges take about 1.215 s. Rounding
  // each one to a tick would add up past the tolerance of a single tick.
  for (int i = 0; i < 1000; ++i) VekNoOp(1);
  EXPECT_NEAR(SimTime() - t0, 1000 * 140 / 115200.0, kTick);

  const double t1 = SimTime();
  const int32_t pts[7] = {};
  ServoAddPathpoints(1, 7, pts, 30);  // 4 + 1 + 28 out, 10 back
  ServoStartPathMode(255, 0);         // 5 out, no reply
  // 33 bytes out and 10 back make 43, plus 5 for the start: 480 bits, about 4.17 ms.
  EXPECT_NEAR(SimTime() - t1, (43 + 5) * 10 / 115200.0, kTick);

  const double t2 = SimTime();
  SimAdvance(0.25);
  EXPECT_NEAR(SimTime() - t2, 0.25, kTick);
}

TEST_F(BusTest, WallClockExchangesTakeTheirLineTime) {
  config_.clock = Clock::Wall;
  ASSERT_EQ(Open(), 3);
  ServoOn(1);
  const double t0 = SimTime();
  for (int i = 0; i < 20; ++i) VekNoOp(1);
  // Only a lower bound, about 24.3 ms, because the system may delay a wall-clock wait by any
  // amount.
  EXPECT_GE(SimTime() - t0, 20 * 140 / 115200.0);
  const double t1 = SimTime();
  SimAdvance(10);  // does nothing on the wall clock
  // An advance that took effect would show 10 s; the 1 s limit leaves room for a slow machine.
  EXPECT_LT(SimTime() - t1, 1.0);
}

TEST_F(BusTest, TraceReportsEveryCommandWithItsArgumentsAndResult) {
  ASSERT_EQ(Open(), 3);
  // Holds copies of the name, arguments and points, so the comparison after the run does not
  // depend on the Command given to the hook.
  struct Seen {
    std::string name;
    int addr;
    std::vector<int32_t> args, points;
    int result;
    double time;
  };
  std::vector<Seen> seen;
  SimSetTrace([&](const Command& c) {
    seen.push_back({c.name, c.addr, std::vector<int32_t>(c.args, c.args + c.nargs),
                    std::vector<int32_t>(c.points, c.points + c.npoints), c.result, c.time_s});
  });
  const int32_t pts[3] = {7, -8, 9};
  ServoStopMotor(1, 0x22);
  ServoSetGain(2, 1, 2, 3, 4, 5, 6, 7, 8, 9);
  ServoLoadTraj(3, 0x93, -500, 67109, 0, 0);
  ServoAddPathpoints(1, 3, pts, 60);
  ServoStartPathMode(255, 0);
  ServoGetPos(1);  // readers are not traced
  // A silent controller makes the next command fail, which shows that failures are traced too,
  // with result 0.
  SimSetSilent(2, true);
  VekNoOp(2);

  // The point count and the rate arrive as args, the points themselves separately. The start to
  // address 255 gets no reply yet reports 1. The last field is a filler, as times are only checked
  // to rise.
  const std::vector<Seen> expected = {
      {"ServoStopMotor", 1, {0x22}, {}, 1, 0},
      {"ServoSetGain", 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, 1, 0},
      {"ServoLoadTraj", 3, {0x93, -500, 67109, 0, 0}, {}, 1, 0},
      {"ServoAddPathpoints", 1, {3, 60}, {7, -8, 9}, 1, 0},
      {"ServoStartPathMode", 255, {0}, {}, 1, 0},
      {"VekNoOp", 2, {}, {}, 0, 0},
  };
  // Stops here on a mismatch, since the loop indexes both lists by the same i.
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].name, expected[i].name);
    EXPECT_EQ(seen[i].addr, expected[i].addr);
    EXPECT_EQ(seen[i].args, expected[i].args);
    EXPECT_EQ(seen[i].points, expected[i].points);
    EXPECT_EQ(seen[i].result, expected[i].result);
    if (i > 0) {
      EXPECT_GT(seen[i].time, seen[i - 1].time);
    }
  }
}

TEST_F(BusTest, TraceHookMayReplaceItself) {
  ASSERT_EQ(Open(), 3);
  int first = 0, second = 0;
  // The hook is replaced while it is still running. The new one takes over from the next command,
  // not the current one, so two commands give one call each.
  SimSetTrace([&](const Command&) {
    ++first;
    SimSetTrace([&](const Command&) { ++second; });
  });
  VekNoOp(1);
  VekNoOp(1);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

// Entry i of both lists belongs to the same message.
struct Inbox {
  std::vector<std::string> texts;
  std::vector<int> errors;
};

// The user pointer is the one given at registration, here the Inbox of the test.
void Collect(const char* text, int isError, void* user) {
  auto* in = static_cast<Inbox*>(user);
  in->texts.push_back(text);
  in->errors.push_back(isError);
}

TEST_F(BusTest, MessagesGoToTheHandlerAndFailuresAreReportedOnlyWhenPrinting) {
  Inbox in;
  VekSetMessageHandler(Collect, &in);
  SimpleMsgBox("Please turn on Servo Controller Power");
  ErrorMsgBox("boom");
  ASSERT_EQ(in.texts.size(), 2u);
  EXPECT_EQ(in.texts[0], "Please turn on Servo Controller Power");
  EXPECT_EQ(in.errors, (std::vector<int>{0, 1}));

  // With two controllers, address 3 is the first that does not answer, so VekNoOp(3) is a sure
  // failure.
  config_.controllers = 2;
  ASSERT_EQ(Open(), 2);
  ErrorPrinting(1);
  VekNoOp(3);
  ASSERT_EQ(in.texts.size(), 3u);
  EXPECT_NE(in.texts[2].find("controller 3"), std::string::npos) << in.texts[2];
  EXPECT_EQ(in.errors[2], 1);

  ErrorPrinting(0);
  // The same failure with printing off adds no message, so the count stays at 3.
  VekNoOp(3);
  EXPECT_EQ(in.texts.size(), 3u);
  // The handler holds a pointer to the local inbox, so it is removed before that goes out of
  // scope.
  VekSetMessageHandler(nullptr, nullptr);
}

}  // namespace
}  // namespace vekbus_test
