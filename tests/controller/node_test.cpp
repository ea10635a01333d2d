// The controller node fed bytes as a board feeds it: bad requests are refused with their
// outcome and change nothing, a repeat runs once, the watchdog and the enable input stop
// the axes and say so in the status.
#include <string>

#include "tests/controller/node_fixture.h"

namespace controller_test {
namespace {

// Everything a request could change on an axis, but the counters of refused points.
std::string Snapshot(const Axis& a) {
  const Status s = a.status();
  const Gains& g = a.gains();
  std::string text;
  for (int64_t v : {int64_t{s.stat}, int64_t{s.aux}, int64_t{s.pos}, int64_t{s.perror}, int64_t{s.npoints},
                    a.commandedRaw(), int64_t{a.stopCtrl()}, int64_t{a.ioCtrl()}, int64_t{a.statItems()},
                    int64_t{a.loadedPos()}, int64_t{a.loadedVel()}, int64_t{a.loadedAcc()}, int64_t{a.loadedPwm()},
                    int64_t{g.kp}, int64_t{g.el}, int64_t{a.phase(0)}, int64_t{a.pathTaken()}, int64_t{a.homeCounts()}}) {
    text += std::to_string(v) + " ";
  }
  return text;
}

TEST_F(NodeTest, BadRequestsAreRefusedAndChangeNothing) {
  ServoOn(5);
  ASSERT_EQ(Send(5, Code::InitPath), 0);
  ASSERT_EQ(Batch(5, 0, {10, 20, 30}), 0);
  const uint8_t kTraj = static_cast<uint8_t>(Code::LoadTraj), kAdd = static_cast<uint8_t>(Code::AddPathpoints);
  struct Case {
    const char* what;
    Frame frame;
    int outcome;
  };
  const Case cases[] = {
      {"command 0", Request(5, 0, {}, 0), 3},
      {"command after the last", Request(5, kLastCode + 1, {}, 0), 3},
      {"command 200", Request(5, 200, {{1, 5}}, 0), 3},
      {"no-op with a payload", Request(5, 1, {{1, 0}}, 0), 3},
      {"stop without its byte", Request(5, 4, {}, 0), 3},
      {"gains one byte short", Request(5, 6, {{4, 1}, {4, 1}, {4, 1}, {1, 1}}, 0), 3},
      {"trajectory one byte long", Request(5, kTraj, {{1, 0x93}, {4, 1}, {4, 1}, {4, 1}, {1, 0}, {1, 0}}, 0), 3},
      {"batch of no points", Request(5, kAdd, {{4, 3}, {2, 60}, {1, 0}}, 0), 3},
      {"batch of 8 points", Request(5, kAdd, {{4, 3}, {2, 60}, {1, 8}, {4, 1}, {4, 1}, {4, 1}, {4, 1},
                                              {4, 1}, {4, 1}, {4, 1}, {4, 1}}, 0), 3},
      {"batch shorter than its count", Request(5, kAdd, {{4, 3}, {2, 60}, {1, 2}, {4, 1}}, 0), 3},
      {"batch at rate 0", Request(5, kAdd, {{4, 3}, {2, 0}, {1, 1}, {4, 1}}, 0), 3},
      {"batch above a point per tick", Request(5, kAdd, {{4, 3}, {2, 1954}, {1, 1}, {4, 1}}, 0), 3},
      {"batch after a lost one", Request(5, kAdd, {{4, 4}, {2, 60}, {1, 1}, {4, 1}}, 0), 2},
      {"start led by another axis", Request(5, 13, {{1, 6}}, 0), 3},
      {"switch place one byte short", Request(5, 14, {{4, 100}}, 0), 3},
  };
  for (const Case& c : cases) {
    const std::string before = Snapshot(node_.axis(0));
    Frame f = c.frame;
    f.seq = ++seq_;
    EXPECT_EQ(SendFrame(f), c.outcome) << c.what;
    EXPECT_EQ(Snapshot(node_.axis(0)), before) << c.what;
  }

  // A batch beyond the buffer's room is refused whole.
  for (uint32_t first = 3; first < 122; first += 7) ASSERT_EQ(Batch(5, first, {1, 2, 3, 4, 5, 6, 7}), 0);
  ASSERT_EQ(node_.axis(0).pathPoints(), 122);
  const std::string full = Snapshot(node_.axis(0));
  EXPECT_EQ(Batch(5, 122, {1, 2, 3, 4, 5, 6, 7}), 1);
  EXPECT_EQ(Snapshot(node_.axis(0)), full);
  EXPECT_EQ(node_.axis(0).refusedPoints(), 7u);
  EXPECT_EQ(Batch(5, 122, {1, 2, 3, 4, 5, 6}), 0);
  EXPECT_EQ(last_.npoints, kPathCapacity);
}

TEST_F(NodeTest, AMoveBeyondTheCounterIsRefused) {
  // Home captured 2000 counts up: a target of INT32_MAX from there lies beyond the counter.
  ServoOn(9, 0);
  ASSERT_EQ(Send(9, Code::SetHoming, {{1, 0x11}}), 0);
  Run(9, 100 * 65536);
  Ticks(100);
  ASSERT_EQ(Send(9, Code::ResetRelHome), 0);
  ASSERT_NE(last_.aux & aux::kHomeCaptured, 0);
  const std::string before = Snapshot(node_.axis(2));
  EXPECT_EQ(Send(9, Code::LoadTraj, {{1, 0x97}, {4, INT32_MAX}, {4, 65536}, {4, 0}, {1, 0}}), 3);
  EXPECT_EQ(Snapshot(node_.axis(2)), before);
  EXPECT_EQ(Send(9, Code::LoadTraj, {{1, 0x97}, {4, INT32_MAX - 5000}, {4, 65536}, {4, 0}, {1, 0}}), 0);
}

TEST_F(NodeTest, WhatIsNoRequestForThisNodeGetsNoAnswer) {
  Frame reply = Request(5, 1, {}, 1);
  reply.reply = true;
  Bytes tooLong = {kFrameSync, 5, 0, kMaxPayload + 1, 1, 1};
  tooLong.resize(tooLong.size() + kMaxPayload + 1 + 2, 0);
  Bytes badCrc = Encode(Request(5, 1, {}, 2));
  badCrc.back() ^= 1;
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"a reply to the address", Encode(reply)},
      {"an address nobody has", Encode(Request(7, 1, {}, 1))},
      {"a frame longer than any", tooLong},
      {"a damaged frame", badCrc},
      {"a group request other than a start", Encode(Request(kGroupAddress, 4, {{1, 2}}, 1))},
      {"a group start without a leader", Encode(Request(kGroupAddress, 13, {{1, 0}}, 1))},
      {"a start of this axis alone without a leader", Encode(Request(5, 13, {{1, 0}}, 1))},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Feed(c.bytes).empty()) << c.what;
    EXPECT_EQ(Send(6, Code::NoOp), 0) << c.what << ": the next request is answered";
  }
  EXPECT_TRUE(Feed(cases[6].bytes).empty()) << "a repeat of the start without a leader";
  EXPECT_EQ(node_.executed(), 9u);  // the two starts and the seven no-ops
}

TEST_F(NodeTest, ARepeatedRequestIsAnsweredAgainAndRunsOnce) {
  ServoOn(5);
  const Frame move = Request(5, static_cast<uint8_t>(Code::LoadTraj),
                             {{1, 0x93}, {4, 4000}, {4, 4 * 65536}, {4, 0}, {1, 0}}, ++seq_);
  const std::vector<Frame> first = Feed(Encode(move));
  ASSERT_EQ(first.size(), 1u);
  Ticks(200);
  const uint32_t executed = node_.executed();
  const std::vector<Frame> again = Feed(Encode(move));  // the reply was lost: sent again
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(Encode(again[0]), Encode(first[0]));  // the stored reply, word for word
  EXPECT_EQ(node_.executed(), executed);
  EXPECT_EQ(node_.repeats(), 1u);
  // Same number, other bytes: a new request. Another address keeps its own numbers.
  EXPECT_EQ(SendFrame(Request(5, 1, {}, move.seq)), 0);
  EXPECT_EQ(SendFrame(Request(6, static_cast<uint8_t>(Code::LoadTraj),
                              {{1, 0x93}, {4, 4000}, {4, 4 * 65536}, {4, 0}, {1, 0}}, move.seq)), 0);
  EXPECT_EQ(node_.executed(), executed + 2);
}

TEST_F(NodeTest, PathBatchesAreTakenOnceAndInOrder) {
  ServoOn(9);
  ASSERT_EQ(Send(9, Code::StopMotor, {{1, 1}}), 0);  // released: follows path points
  ASSERT_EQ(Send(9, Code::InitPath), 0);
  EXPECT_EQ(Batch(9, 0, {10, 20, 30, 40}), 0);
  EXPECT_EQ(Batch(9, 0, {10, 20, 30, 40}), 0);  // duplicate under a new number: ignored
  EXPECT_EQ(last_.npoints, 4);
  EXPECT_EQ(Batch(9, 2, {30, 40, 50, 60, 70}), 0);  // overlaps: only 50, 60, 70 are new
  EXPECT_EQ(last_.npoints, 7);
  EXPECT_EQ(node_.pointsAccepted(), 7u);
  EXPECT_EQ(node_.pointsReceived(), 13u);

  const Frame start = Request(kGroupAddress, 13, {{1, 9}}, 77);
  ASSERT_EQ(SendFrame(start), 0);
  EXPECT_NE(last_.aux & aux::kPathMode, 0);
  Ticks(7 * 33 + 40);  // seven points at 60 per second
  EXPECT_EQ(node_.status(2).pos, 70);
  EXPECT_EQ(node_.axis(2).largestPathStep(), 10u);  // from 0, where it stood, 10 by 10
  EXPECT_EQ(SendFrame(start), 0);  // repeat: answered, starts nothing
  EXPECT_EQ(last_.aux & aux::kPathMode, 0);
  // A new path counts from 0 again; this one begins far from where the axis stands.
  ASSERT_EQ(Send(9, Code::InitPath), 0);
  EXPECT_EQ(Batch(9, 0, {600}), 0);
  EXPECT_EQ(last_.npoints, 1);
  ASSERT_EQ(SendFrame(Request(kGroupAddress, 13, {{1, 9}}, 78)), 0);
  EXPECT_EQ(node_.axis(2).largestPathStep(), 530u);
}

TEST_F(NodeTest, WatchdogStopsAnAxisThatHearsNothingAndHolds) {
  Begin(100);
  ServoOn(6);
  Run(6, 65536);  // 1 count per tick
  ServoOn(5);
  Run(5, 65536);
  auto feedOthers = [&](int ticks) {  // the other axes keep talking; axis 5 is fed too
    for (int i = 0; i < ticks / 20; ++i) {
      Ticks(20);
      ASSERT_EQ(Send(9, Code::NoOp), 0);
      ASSERT_EQ(Send(5, Code::NoOp), 0);
    }
  };
  feedOthers(300);
  ASSERT_EQ(Send(6, Code::NoOp), 0);
  EXPECT_NE(last_.stat & stat::kWatchdog, 0);
  EXPECT_NE(last_.stat & stat::kMoveDone, 0);
  EXPECT_NE(last_.aux & aux::kServoOn, 0);  // holding, not dropped
  EXPECT_NEAR(last_.pos, 50 + 50, 5);       // 100 ticks of ramp up, as many of ramp down
  const int32_t stopped = last_.pos;
  feedOthers(500);
  ASSERT_EQ(Send(6, Code::NoOp), 0);
  EXPECT_EQ(last_.pos, stopped);
  EXPECT_EQ(node_.status(0).stat & stat::kWatchdog, 0);  // axis 5 heard and still running
  EXPECT_NE(node_.status(0).stat & stat::kMoveDone, 0);
  EXPECT_GT(node_.status(0).pos, 700);
  // A new motion clears the bit.
  Run(6, 65536);
  EXPECT_EQ(last_.stat & stat::kWatchdog, 0);
}

TEST_F(NodeTest, EnableInputOffSwitchesEveryServoOffAndSaysSo) {
  ServoOn(5);
  ServoOn(6);
  Run(5, 2 * 65536);
  Ticks(300);
  plant_.setEnabled(false);
  Ticks(1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(node_.status(i).aux & aux::kServoOn, 0) << i;
    EXPECT_NE(node_.status(i).stat & stat::kDisabled, 0) << i;
  }
  const int32_t at = node_.status(0).pos;
  Ticks(200);
  EXPECT_EQ(node_.status(0).pos, at);
  // Switching on is no use while the input is off; once it is back, the servo stays off
  // until it is switched on.
  ASSERT_EQ(Send(5, Code::StopMotor, {{1, 5}}), 0);
  EXPECT_EQ(last_.aux & aux::kServoOn, 0);
  plant_.setEnabled(true);
  Ticks(1);
  ASSERT_EQ(Send(5, Code::NoOp), 0);
  EXPECT_EQ(last_.stat & stat::kDisabled, 0);
  EXPECT_EQ(last_.aux & aux::kServoOn, 0);
  ASSERT_EQ(Send(5, Code::StopMotor, {{1, 5}}), 0);
  EXPECT_NE(last_.aux & aux::kServoOn, 0);
  EXPECT_EQ(last_.pos, at);
}

// The simulated axis follows a moving command with its lag, a slow one too, and settles
// exactly onto the command only once it stands.
TEST_F(NodeTest, SimulatedAxisLagsEvenASlowMoveAndSettlesOnItsTarget) {
  ServoOn(5, 0);
  ASSERT_EQ(Send(5, Code::LoadTraj, {{1, 0x93}, {4, 2000}, {4, 65536 / 2}, {4, 0}, {1, 0}}), 0);
  Ticks(1000);
  ASSERT_EQ(Send(5, Code::NoOp), 0);
  EXPECT_GE(last_.perror, 1);  // about 3.5 ticks of travel behind
  EXPECT_LE(last_.perror, 2);
  Ticks(3100);  // 4000 ticks of travel, then the lag dies away
  ASSERT_EQ(Send(5, Code::NoOp), 0);
  EXPECT_EQ(last_.pos, 2000);
  EXPECT_EQ(last_.perror, 0);
  EXPECT_EQ(node_.axis(0).actualRaw(), node_.axis(0).commandedRaw());
}

// The simulated plant takes its switch from the line; a board's plant refuses.
TEST_F(NodeTest, HomeSwitchIsPlacedOnlyInASimulatedPlant) {
  ASSERT_EQ(Send(6, Code::SetHomeSwitch, {{1, sw::kBelow}, {4, 100}}), 0);
  EXPECT_NE(last_.stat & stat::kHomeSwitch, 0);  // 0 is below 100
  ASSERT_EQ(Send(6, Code::SetHomeSwitch, {{1, 0}, {4, -100}}), 0);
  EXPECT_NE(last_.stat & stat::kHomeSwitch, 0);  // 0 is above -100
  ASSERT_EQ(Send(6, Code::SetHomeSwitch, {{1, 0}, {4, 100}}), 0);
  EXPECT_EQ(last_.stat & stat::kHomeSwitch, 0);

  struct BoardPlant : Plant {
    void output(int, const PlantOutput&) override {}
    PlantInput input(int) override { return {}; }
  } board;
  NodeConfig config;
  config.axes = 1;
  Node node;
  node.begin(config, board);
  Command c;
  c.code = Code::SetHomeSwitch;
  EXPECT_EQ(node.execute(0, c), Outcome::RefusedBadFrame);
}

TEST(ServoLoop, OutputFollowsTheGains) {
  struct Case {
    const char* what;
    Gains gains;
    std::vector<int> errors;
    std::vector<int> outputs;
  } cases[] = {
      {"proportional", {256, 0, 0, 0, 255, 0, 0, 1, 0}, {1, 10, -10, 1000}, {1, 10, -10, 255}},
      {"output limit", {256, 0, 0, 0, 100, 0, 0, 1, 0}, {50, 150, -150}, {50, 100, -100}},
      {"derivative on the change", {0, 512, 0, 0, 255, 0, 0, 1, 0}, {0, 5, 5, 2}, {0, 10, 0, -6}},
      {"integral within its limit", {0, 0, 256 * 16, 2, 255, 0, 0, 1, 0}, {100, 100, 400, 400, -1000}, {6, 12, 32, 32, -30}},
      {"deadband", {256, 0, 0, 0, 255, 0, 0, 1, 20}, {0, 3, -3}, {0, 23, -23}},
      {"every third tick", {256, 0, 0, 0, 255, 0, 0, 3, 0}, {1, 2, 3, 4, 5, 6}, {0, 0, 3, 3, 3, 6}},
  };
  for (const Case& c : cases) {
    ServoLoop loop;
    std::vector<int> got;
    for (int e : c.errors) got.push_back(loop.update(e, c.gains));
    EXPECT_EQ(got, c.outputs) << c.what;
  }
}

}  // namespace
}  // namespace controller_test
