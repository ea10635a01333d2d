// The library's exports against the simulated machine: parameter set-up on the
// controllers, path preparation and the streaming traffic, read from the bus trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/corvane.h"
#include "tests/corvane/sim_machine.h"
#include "tests/corvane/wire_time.h"

namespace {

using Trace = std::vector<std::string>;

// 30 points/s, 1024 counts per unit, feed 0.25 and acceleration 0.0625 per tick.
class StreamTest : public corvane_test::SimMachine {
 protected:
  void SetUp() override {
    SimMachine::SetUp();
    Configure(20, 3);
  }
  void Configure(int bufSize, int zAddr) {
    ASSERT_EQ(SetPathParams2(30, bufSize, 1, 2, zAddr, 255, 0, 1024, 1024, 1024, 56.25f), 0);
    SetFeedrate(7.5f);
    SetOrigin(0, 0, 0);
    SetTangentTolerance(3);
    TakeTrace();
  }
  // Prepares a path of lines along X to the given ends and clears the trace.
  void LinePath(std::initializer_list<float> ends) {
    ClearSegList(0, 0, 0);
    for (float x : ends) ASSERT_GE(AddLineSeg(x, 0, 0), 0);
    InitPath();
    TakeTrace();
  }
};

TEST_F(StreamTest, SetPathParams2SetsRateBitAndChecksStatusItems) {
  struct Case {
    int pathFreq, zAddr;
    Trace io;
  };
  const Case cases[] = {
      {120, 3, {"ServoSetIoCtrl 1 88", "ServoSetIoCtrl 2 88", "ServoSetIoCtrl 3 88"}},
      {60, 3, {"ServoSetIoCtrl 1 24", "ServoSetIoCtrl 2 24", "ServoSetIoCtrl 3 24"}},
      {120, 0, {"ServoSetIoCtrl 1 88", "ServoSetIoCtrl 2 88"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pathFreq);
    for (uint8_t a = 1; a <= 3; ++a) ServoSetIoCtrl(a, 0x18 | (c.pathFreq == 120 ? 0 : 0x40));
    TakeTrace();
    const float zScale = c.zAddr ? 2000 : 0;
    EXPECT_EQ(SetPathParams2(c.pathFreq, 20, 1, 2, c.zAddr, 255, 0, 2000, -4000, zScale, 10), 0);
    EXPECT_EQ(TakeTrace(), c.io);
  }
  VekDefineStatus(3, 0x49);  // Z lacks the path point count
  EXPECT_EQ(SetPathParams2(30, 20, 1, 2, 0, 255, 0, 2000, 2000, 0, 10), 0);  // Z not checked
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(SetPathParams2(30, 20, 1, 2, 3, 255, 0, 2000, 2000, 2000, 10), -1);
  EXPECT_EQ(messages, Trace{"error: Required status items have not been set"});
}

TEST_F(StreamTest, OlderSetPathParamsWritesFixedBytes) {
  ServoSetIoCtrl(1, 0x18);
  TakeTrace();
  EXPECT_EQ(SetPathParams(120, 20, 1, 2, 0, 255, 0, 2000, 2000, 0, 10), 0);
  EXPECT_EQ(SetPathParams(30, 20, 1, 2, 0, 255, 0, 2000, 2000, 0, 10), 0);
  EXPECT_EQ(TakeTrace(), (Trace{"ServoSetIoCtrl 1 76", "ServoSetIoCtrl 2 76",
                                "ServoSetIoCtrl 1 12", "ServoSetIoCtrl 2 12"}));
}

// A bad scale stops the set-up after the rate, depth and addresses are stored and the I/O
// bytes written: the next path goes to X and Y only at 60/s, with the former scales.
TEST_F(StreamTest, BadScaleKeepsFormerScalesButNewAddresses) {
  EXPECT_EQ(SetPathParams2(60, 20, 1, 2, 0, 255, 0, 0.5f, 2000, 0, 10), -2);
  EXPECT_EQ(TakeTrace(), (Trace{"ServoSetIoCtrl 1 0", "ServoSetIoCtrl 2 0"}));
  EXPECT_TRUE(messages.empty());
  LinePath({0.0625f});  // one acceleration step long: reached on the first tick
  EXPECT_EQ(AddPathPoints(), -1);
  EXPECT_EQ(TakeTrace(), (Trace{"ServoInitPath 1", "ServoInitPath 2", "ServoAddPathpoints 1 [64 64] 60",
                                "ServoAddPathpoints 2 [0 0] 60", "ServoStartPathMode 255 0", "VekNoOp 1",
                                "VekNoOp 2"}));
}

// InitPath releases the stops; the buffers are emptied by the first AddPathPoints call,
// within its tick's share of the line, before its first batch.
TEST_F(StreamTest, InitPathReleasesStopsAndTheFirstCallEmptiesBuffers) {
  ClearSegList(0, 0, 0);
  ASSERT_EQ(AddLineSeg(30, 40, 0), 0);
  EXPECT_FLOAT_EQ(InitPath(), 50.0f);
  EXPECT_EQ(TakeTrace(), (Trace{"ServoStopMotor 1 1", "ServoStopMotor 2 1", "ServoStopMotor 3 1"}));
  ASSERT_EQ(AddPathPoints(), 0);
  Trace t = TakeTrace();
  ASSERT_GE(t.size(), 4u);
  EXPECT_EQ(Trace(t.begin(), t.begin() + 3), (Trace{"ServoInitPath 1", "ServoInitPath 2", "ServoInitPath 3"}));
  ASSERT_EQ(AddPathPoints(), 0);
  for (const std::string& line : TakeTrace()) EXPECT_EQ(line.rfind("ServoInitPath", 0), std::string::npos);
  ServoStopMotor(2, 2);  // Y's servo off: only the amplifier bit is kept (0)
  Configure(20, 0);
  EXPECT_FLOAT_EQ(InitPath(), 50.0f);
  EXPECT_EQ(TakeTrace(), (Trace{"ServoStopMotor 1 1", "ServoStopMotor 2 0"}));
  AddPathPoints();
  t = TakeTrace();
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(Trace(t.begin(), t.begin() + 2), (Trace{"ServoInitPath 1", "ServoInitPath 2"}));
}

TEST_F(StreamTest, RefusedStopCommandEndsInitPath) {
  ClearSegList(0, 0, 0);
  ASSERT_EQ(AddLineSeg(1, 0, 0), 0);
  vekbus::SimSetSilent(2, true);
  EXPECT_EQ(InitPath(), 0.0f);
  EXPECT_EQ(TakeTrace(), (Trace{"ServoStopMotor 1 1", "ServoStopMotor 2 1 -> 0"}));
}

// X's last reply (its buffer emptied by InitPath, then each batch's) shows room, so every
// batch goes out without a no-op first.
TEST_F(StreamTest, EightPointsInBatchesOfSevenAndOne) {
  const Trace expected = {
      "ServoInitPath 1",
      "ServoInitPath 2",
      "ServoInitPath 3",
      "ServoAddPathpoints 1 [64 192 384 640 832 960 1024] 30",
      "ServoAddPathpoints 2 [0 0 0 0 0 0 0] 30",
      "ServoAddPathpoints 3 [0 0 0 0 0 0 0] 30",
      "ServoAddPathpoints 1 [1024] 30",
      "ServoAddPathpoints 2 [0] 30",
      "ServoAddPathpoints 3 [0] 30",
      "ServoStartPathMode 255 0",
      "VekNoOp 1",  // every path axis confirms the start
      "VekNoOp 2",
      "VekNoOp 3",
  };
  LinePath({1});
  EXPECT_EQ(AddPathPoints(), -1);
  EXPECT_EQ(TakeTrace(), expected);
  LinePath({0.5f, 1});
  EXPECT_EQ(AddPathPoints(), -1);
  EXPECT_EQ(TakeTrace(), expected);

  // Finished: nothing more is generated; path mode is started again only when X's last
  // reported status says it stopped.
  VekNoOp(1);
  TakeTrace();
  EXPECT_EQ(AddPathPoints(), -1);
  EXPECT_EQ(TakeTrace(), Trace{});
  vekbus::SimAdvance(1.0);
  EXPECT_EQ(Axis(1).commanded, 1024);
  VekNoOp(1);
  TakeTrace();
  EXPECT_EQ(AddPathPoints(), -1);
  EXPECT_EQ(TakeTrace(), (Trace{"ServoStartPathMode 255 0", "VekNoOp 1", "VekNoOp 2", "VekNoOp 3"}));
}

TEST_F(StreamTest, TwoAxisPathLeavesZAlone) {
  Configure(20, 0);
  ClearSegList(0, 0, 0);
  ASSERT_EQ(AddLineSeg(1, 1, 1), 0);  // Z moves in the plan, but no Z controller runs it
  InitPath();
  EXPECT_EQ(AddPathPoints(), -1);
  for (const std::string& line : trace) {
    std::istringstream words(line);
    std::string name;
    int addr = 0;
    words >> name >> addr;
    EXPECT_NE(addr, 3) << line;
  }
  EXPECT_EQ(sent[0], sent[1]);
  EXPECT_TRUE(sent[2].empty());
}

TEST_F(StreamTest, StopsToppingUpAboveBufSize) {
  LinePath({100});
  EXPECT_EQ(AddPathPoints(), 0);
  Trace t = TakeTrace();
  // Buffers emptied; 0, 7, 14 waiting: three batches; X's reply says 21 > 20: path mode
  // started, and confirmed on each axis. Y and Z answered their batches: no poll before.
  ASSERT_EQ(t.size(), 3 + 3 * 3 + 1 + 3u);
  EXPECT_EQ(t[12], "ServoStartPathMode 255 0");
  EXPECT_EQ(t.back(), "VekNoOp 3");
  EXPECT_EQ(sent[0].size(), 21u);

  // Running now: X's confirming reply showed 20 waiting (the start took one), so it is
  // topped up above 20 at once, without a second start.
  vekbus::SimAdvance(0.25);
  EXPECT_EQ(AddPathPoints(), 0);
  t = TakeTrace();
  EXPECT_GT(Axis(1).pathPoints, 20);
  EXPECT_EQ(t.front().rfind("ServoAddPathpoints 1 ", 0), 0u) << t.front();
  EXPECT_EQ(t.back(), "ServoAddPathpoints 3 [0 0 0 0 0 0 0] 30");

  // A tick later X's count from that call, less the points of a tick, shows room: its
  // batch goes out first, with no no-op to read the count.
  vekbus::SimAdvance(20 * 1000 / 30 / 3 / 1000.0);
  EXPECT_EQ(AddPathPoints(), 0);
  t = TakeTrace();
  EXPECT_EQ(t.front().rfind("ServoAddPathpoints 1 ", 0), 0u) << t.front();
  EXPECT_GT(Axis(1).pathPoints, 20);
}

// Wire time of the commands in a trace at 115200 baud.
double TraceSeconds(const Trace& t) {
  double s = 0;
  for (const std::string& line : t) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    const size_t open = line.find('['), close = line.find(']');
    int points = 0;
    if (open != std::string::npos) {
      std::istringstream list(line.substr(open + 1, close - open - 1));
      for (int32_t v; list >> v;) ++points;
    }
    s += corvane_test::WireSeconds(name, points, line != "ServoStartPathMode 255 0");
  }
  return s;
}

// The addresses of the batches in a trace, in order.
std::vector<int> BatchAddresses(const Trace& t) {
  std::vector<int> a;
  for (const std::string& line : t) {
    if (line.rfind("ServoAddPathpoints ", 0) == 0) a.push_back(line[19] - '0');
  }
  return a;
}

// At 120 points/s with a buffer of 30 a tick lasts 83 ms; a batch of 7 takes 7.3 ms of the
// line and a tick plays 10 points on each axis. Each tick carries about five batches, the
// round X, Y, Z going on where the last tick stopped; the first fill is spread over ticks
// and the path starts once every axis has the same points and X's buffer is full.
TEST_F(StreamTest, EachTickTakesItsShareOfTheRoundOfBatches) {
  ASSERT_EQ(SetPathParams2(120, 30, 1, 2, 3, 255, 0, 1024, 1024, 1024, 56.25f), 0);
  SetFeedrate(7.5f);
  LinePath({20});
  const double tick = 30 * 1000 / 120 / 3 / 1000.0;
  std::vector<int> round;  // every batch's address, in order
  int startedIn = -1, r = 0, call = 0;
  for (; call < 500 && r != -1; ++call) {
    const double before = vekbus::SimTime();
    r = AddPathPoints();
    ASSERT_GE(r, -1);
    const Trace t = TakeTrace();
    EXPECT_LT(TraceSeconds(t), 0.45 * tick) << "call " << call;
    const std::vector<int> a = BatchAddresses(t);
    round.insert(round.end(), a.begin(), a.end());
    if (std::find(t.begin(), t.end(), "ServoStartPathMode 255 0") != t.end() && startedIn < 0) {
      startedIn = call;
      EXPECT_EQ(sent[0].size(), sent[2].size());  // every axis has the same points
      EXPECT_GT(sent[0].size(), 30u);
    }
    if (startedIn < 0) {
      EXPECT_EQ(Axis(1).aux & 0x40, 0);
    }
    vekbus::SimAdvance(std::max(0.0, tick - (vekbus::SimTime() - before)));
  }
  ASSERT_EQ(r, -1);
  EXPECT_EQ(startedIn, 3);  // buffers emptied and 35 points on each axis in four ticks
  for (size_t i = 0; i < round.size(); ++i) ASSERT_EQ(round[i], 1 + int(i % 3)) << i;
  EXPECT_EQ(round.size() % 3, 0u);
  EXPECT_EQ(sent[0].size(), sent[1].size());
  EXPECT_EQ(sent[0].size(), sent[2].size());
  vekbus::SimAdvance(1.0);
  EXPECT_EQ(Axis(1).commanded, 20 * 1024);
  for (uint8_t a = 1; a <= 3; ++a) EXPECT_EQ(Axis(a).underruns, 0) << int(a);
}

// A tick that comes late (the console was busy) finds buffers that could run dry before
// the next: they are topped up above two ticks' points whatever the line time.
TEST_F(StreamTest, LateTickTopsUpWhateverTheTime) {
  ASSERT_EQ(SetPathParams2(120, 30, 1, 2, 3, 255, 0, 1024, 1024, 1024, 56.25f), 0);
  SetFeedrate(7.5f);
  LinePath({50});
  const double tick = 30 * 1000 / 120 / 3 / 1000.0;
  for (int call = 0; call < 8; ++call) {
    ASSERT_EQ(AddPathPoints(), 0);
    vekbus::SimAdvance(tick);
  }
  TakeTrace();
  vekbus::SimAdvance(1.5 * tick);
  for (uint8_t a = 1; a <= 3; ++a) ASSERT_LE(Axis(a).pathPoints, 20) << int(a);
  ASSERT_EQ(AddPathPoints(), 0);
  EXPECT_GT(TraceSeconds(TakeTrace()), 0.45 * tick);
  for (uint8_t a = 1; a <= 3; ++a) {
    EXPECT_GT(ServoGetNPoints(a), 20) << int(a);  // as its last batch's reply counted
    EXPECT_EQ(Axis(a).underruns, 0) << int(a);
  }
}

TEST_F(StreamTest, NeverQueuesMoreThanEightySevenPlusABatch) {
  Configure(200, 3);
  LinePath({100});
  EXPECT_EQ(AddPathPoints(), 0);
  EXPECT_EQ(sent[0].size(), 91u);  // 13 batches: 84 waiting is not above 87
  EXPECT_EQ(Axis(1).pathPoints, 90);  // path mode started and took the first
}

TEST_F(StreamTest, FeedHoldComesToRestPollingOnly) {
  const double period = 20 * 1000.0 / 30 / 3 / 1000;  // supervisor tick, s
  LinePath({100});
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(AddPathPoints(), 0);
    vekbus::SimAdvance(period);
  }
  SetFeedrate(0);
  const size_t before = sent[0].size();
  ASSERT_EQ(AddPathPoints(), 0);
  // Steps shrink by one acceleration step (64 counts) a tick down to standing still.
  std::vector<int32_t> steps;
  for (size_t i = before; i < sent[0].size(); ++i) steps.push_back(sent[0][i] - sent[0][i - 1]);
  ASSERT_GE(steps.size(), 5u);
  EXPECT_EQ(std::vector<int32_t>(steps.begin(), steps.begin() + 5),
            (std::vector<int32_t>{192, 128, 64, 0, 0}));
  const int32_t restAt = sent[0].back();

  TakeTrace();
  for (int i = 0; i < 20; ++i) {  // buffers run dry, the axes stop; only polls go out
    vekbus::SimAdvance(period);
    EXPECT_EQ(AddPathPoints(), 0);
    EXPECT_EQ(TakeTrace(), (Trace{"VekNoOp 1", "VekNoOp 2", "VekNoOp 3"}));
  }
  EXPECT_EQ(Axis(1).commanded, restAt);
  EXPECT_EQ(Axis(1).aux & 0x40, 0);

  SetFeedrate(7.5f);  // ramps up again from standing still; X is restarted
  const size_t resumed = sent[0].size();
  EXPECT_EQ(AddPathPoints(), 0);
  ASSERT_GT(sent[0].size(), resumed + 1);
  EXPECT_EQ(sent[0][resumed] - restAt, 64);
  EXPECT_EQ(sent[0][resumed + 1] - sent[0][resumed], 128);
  const Trace restart = TakeTrace();
  ASSERT_GE(restart.size(), 4u);
  EXPECT_EQ(restart[restart.size() - 4], "ServoStartPathMode 255 0");
  vekbus::SimAdvance(period);
  EXPECT_NE(Axis(1).commanded, restAt);
}

// Resumed after a hold came to rest while one axis still plays the hold's last points and
// the others have run dry (their controllers' clocks drift apart by a little): nothing but
// polls goes out until every axis has run dry, and the path then starts on all of them in
// step. A batch sent at once would join the running axis's queue and wait for a start on
// the others: that axis would run the path alone.
TEST_F(StreamTest, ResumeAfterARestWaitsUntilEveryAxisRanDry) {
  const double period = 20 * 1000.0 / 30 / 3 / 1000;  // supervisor tick, s
  ClearSegList(0, 0, 0);
  ASSERT_GE(AddLineSeg(100, 100, 0), 0);
  InitPath();
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(AddPathPoints(), 0);
    vekbus::SimAdvance(period);
  }
  SetFeedrate(0);
  for (int i = 0; i < 4; ++i) {  // down to standing still; then polls only
    ASSERT_EQ(AddPathPoints(), 0);
    vekbus::SimAdvance(period / 4);
  }
  const int32_t restX = sent[0].back(), restY = sent[1].back();
  ASSERT_EQ(restX, restY);
  const int32_t more[7] = {restX, restX, restX, restX, restX, restX, restX};
  ASSERT_EQ(ServoAddPathpoints(1, 7, more, 30), 1);  // X outlasts Y and Z by 7 points
  for (int i = 0; i < 400 && (Axis(2).aux & 0x40); ++i) vekbus::SimAdvance(0.005);
  ASSERT_EQ(Axis(2).aux & 0x40, 0);
  ASSERT_NE(Axis(1).aux & 0x40, 0);

  SetFeedrate(7.5f);
  bool started = false;
  for (int tick = 0; tick < 30; ++tick) {
    ASSERT_GE(AddPathPoints(), 0);
    for (int i = 0; i < 10; ++i) {
      vekbus::SimAdvance(period / 10);
      const int32_t dx = Axis(1).commanded - restX, dy = Axis(2).commanded - restY;
      ASSERT_LE(std::abs(dx - dy), 1) << "tick " << tick << ": X " << dx << ", Y " << dy;
      started = started || dx > 0;
    }
  }
  EXPECT_TRUE(started);
}

// The group start is answered by nobody: a no-op to each path axis tells whether it took
// it. Unheard, it goes again; heard by some only, or refused by an axis that cannot start,
// every path axis is stopped and emptied, and the call fails.
TEST_F(StreamTest, GroupStartIsConfirmedOnEveryPathAxis) {
  const Trace start = {"ServoStartPathMode 255 0", "VekNoOp 1", "VekNoOp 2", "VekNoOp 3"};
  const Trace stop = {"ServoInitPath 1", "ServoInitPath 2", "ServoInitPath 3"};
  struct Case {
    const char* name;
    std::function<void()> fault;
    int result;
    int starts;      // group starts sent
    bool stopped;    // the path axes were stopped and emptied
  } cases[] = {
      {"heard", [] {}, -1, 1, false},
      {"lost once", [] { vekbus::SimLoseGroupStarts(1, 255); }, -1, 2, false},
      {"lost four times", [] { vekbus::SimLoseGroupStarts(4, 255); }, -1, 5, false},
      {"lost five times", [] { vekbus::SimLoseGroupStarts(5, 255); }, -2, 5, true},
      {"missed by Y", [] { vekbus::SimLoseGroupStarts(1, 2); }, -2, 1, true},
      {"Z's servo off", [] { ServoStopMotor(3, 2); }, -3, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint8_t a = 1; a <= 3; ++a) ServoStopMotor(a, 5);
    LinePath({1});  // eight points: queued whole, then started
    c.fault();
    EXPECT_EQ(AddPathPoints(), c.result);
    Trace t = TakeTrace();
    while (!t.empty() && t.front().rfind("ServoStartPathMode", 0) != 0) t.erase(t.begin());
    Trace expected;
    for (int i = 0; i < c.starts; ++i) expected.insert(expected.end(), start.begin(), start.end());
    if (c.stopped) expected.insert(expected.end(), stop.begin(), stop.end());
    EXPECT_EQ(t, expected);
    vekbus::SimAdvance(1.0);
    if (c.result == -1) {
      EXPECT_EQ(Axis(1).commanded, 1024);
    } else {  // X never ran alone: stopped short of its first point (64) if it started
      EXPECT_LT(Axis(1).commanded, 64);
    }
    for (uint8_t a = 1; a <= 3; ++a) EXPECT_EQ(Axis(a).pathPoints, 0) << int(a);
    vekbus::SimLoseGroupStarts(0, 255);
    ServoStopMotor(1, 5);
    ServoInitPath(1);
    ServoLoadTraj(1, 0x93, 0, 1 << 20, 0, 0);  // X back to 0
    vekbus::SimAdvance(1.0);
  }
}

// A started path whose buffers ran dry (the caller fell behind) is reported and not
// started again: the axes stay on the last point they reached.
TEST_F(StreamTest, StartedPathThatRanDryIsNotStartedAgain) {
  LinePath({100});
  ASSERT_EQ(AddPathPoints(), 0);
  vekbus::SimAdvance(2.0);  // 21 points last 0.7 s
  const int32_t reached = Axis(1).commanded;
  TakeTrace();
  EXPECT_EQ(AddPathPoints(), -3);
  for (const std::string& line : TakeTrace()) EXPECT_EQ(line.rfind("ServoStartPathMode", 0), std::string::npos) << line;
  vekbus::SimAdvance(1.0);
  EXPECT_EQ(Axis(1).commanded, reached);
  EXPECT_EQ(Axis(1).aux & 0x40, 0);
}

TEST_F(StreamTest, SilentControllerFailsAtTheFirstRefusedCall) {
  struct Case {
    uint8_t silent;
    int bufSize;
    std::string lastCommand;
  };
  const Case cases[] = {
      {1, 20, "ServoAddPathpoints 1 [64 192 384 640 896 1152 1408] 30 -> 0"},
      {2, 20, "ServoAddPathpoints 2 [0 0 0 0 0 0 0] 30 -> 0"},
      {3, 20, "ServoAddPathpoints 3 [0 0 0 0 0 0 0] 30 -> 0"},
      {2, 0, "VekNoOp 2 -> 0"},  // buffer full on arrival: only the status polls go out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "silent " << int(c.silent) << " bufSize " << c.bufSize);
    for (uint8_t a = 1; a <= 3; ++a) vekbus::SimSetSilent(a, false);
    Configure(c.bufSize, 3);
    LinePath({100});
    if (c.bufSize == 0) {  // no share of the line: a batch a call until X runs the path
      for (int i = 0; i < 5 && !(Axis(1).aux & 0x40); ++i) ASSERT_EQ(AddPathPoints(), 0);
      ASSERT_TRUE(Axis(1).aux & 0x40);
      TakeTrace();
    }
    vekbus::SimSetSilent(c.silent, true);
    EXPECT_EQ(AddPathPoints(), -2);
    const Trace t = TakeTrace();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), c.lastCommand);
  }
}

TEST_F(StreamTest, EmptyListRunsToItsStartPoint) {
  ClearSegList(0.5f, 0.25f, 0);
  EXPECT_EQ(InitPath(), 0.0f);
  TakeTrace();
  EXPECT_EQ(AddPathPoints(), -1);
  EXPECT_EQ(TakeTrace(), (Trace{"ServoInitPath 1", "ServoInitPath 2", "ServoInitPath 3",
                                "ServoAddPathpoints 1 [512] 30", "ServoAddPathpoints 2 [256] 30",
                                "ServoAddPathpoints 3 [0] 30", "ServoStartPathMode 255 0",
                                "VekNoOp 1", "VekNoOp 2", "VekNoOp 3"}));
}

}  // namespace
