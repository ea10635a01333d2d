// The device side of the line, in process on the virtual clock: a repeated request is
// answered and not run again, path batches are taken once and in order, and the watchdog
// stops an axis that hears nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "vekbus/device_node.h"
#include "vekbus/sim_network.h"
#include "vekbus/vekbus.h"
#include "vekbus/wire.h"

namespace {

using namespace vekbus;

class DeviceNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimConfig config;
    config.clock = Clock::Virtual;
    config.watchdogSeconds = 2.0;
    network_.open(config, 115200);
  }

  // One request frame to wire address addr; the outcome of its reply, or -1 for none.
  int Send(Op op, uint8_t addr, std::initializer_list<int32_t> args, uint8_t seq, uint32_t first = 0,
           const int32_t* points = nullptr, int npoints = 0) {
    Request r;
    r.op = op;
    r.addr = addr;
    for (int32_t a : args) r.args[r.nargs++] = a;
    r.points = points;
    r.npoints = npoints;
    const Frame f = EncodeRequest(r, seq, first);
    uint8_t bytes[kMaxFrameBytes];
    const int size = EncodeFrame(f, bytes);
    Frame reply;
    if (!node_.handle(f, Crc16(bytes + 1, static_cast<size_t>(size - 3)), reply)) return -1;
    Reply rep;
    Outcome outcome;
    EXPECT_TRUE(DecodeReply(reply, rep, outcome));
    EXPECT_EQ(reply.addr, op == Op::StartPathMode && addr == VEK_GROUP_ALL ? args.begin()[0] : addr);
    EXPECT_EQ(reply.seq, seq);
    last_ = rep;
    return static_cast<int>(outcome);
  }

  int Batch(uint8_t addr, uint32_t first, const int32_t* points, int n, uint8_t seq) {
    return Send(Op::AddPathpoints, addr, {n, 30}, seq, first, points, n);
  }

  SimNetwork network_;
  const uint8_t wire_[3] = {5, 6, 9};  // controllers 1, 2, 3 of the model
  DeviceNode node_{network_, wire_, 3};
  Reply last_;
};

TEST_F(DeviceNodeTest, ARepeatedRequestIsAnsweredButNotRunAgain) {
  ASSERT_EQ(Send(Op::StopMotor, 5, {5}, 1), 0);
  ASSERT_EQ(Send(Op::LoadTraj, 5, {0x84, 0, 0, 343, 0}, 2), 0);
  ASSERT_EQ(Send(Op::LoadTraj, 5, {0x93, 4000, 65536 * 4, 0, 0}, 3), 0);  // move to 4000
  network_.advance(0.1);
  const int32_t moved = network_.controller(1)->view().actual;
  ASSERT_GT(moved, 0);
  ASSERT_EQ(Send(Op::ResetRelHome, 5, {}, 4), 0);
  const long executed = node_.executed();
  EXPECT_EQ(Send(Op::ResetRelHome, 5, {}, 4), 0);  // the reply was lost: sent again
  EXPECT_EQ(node_.executed(), executed);
  EXPECT_EQ(node_.repeats(), 1);
  // Same number, other bytes: a new request.
  EXPECT_EQ(Send(Op::NoOp, 5, {}, 4), 0);
  EXPECT_EQ(node_.executed(), executed + 1);
  // Addresses not on the line stay silent; another controller keeps its own numbers.
  EXPECT_EQ(Send(Op::NoOp, 7, {}, 1), -1);
  EXPECT_EQ(Send(Op::NoOp, 6, {}, 4), 0);
  EXPECT_EQ(node_.executed(), executed + 2);
}

// A controller answers every frame for its address, a damaged command with outcome 3,
// except a start of its own path without a leader; a repeat is answered (or not) alike.
TEST_F(DeviceNodeTest, RepeatsAreAnsweredAsTheFirstSending) {
  struct Case {
    const char* what;
    uint8_t cmd;
    std::vector<uint8_t> payload;
    int outcome;  // -1: no reply
  };
  const Case cases[] = {
      {"start with a 2-byte payload", 13, {5, 0}, 3},
      {"start with no payload", 13, {}, 3},
      {"start of this controller alone, no leader", 13, {0}, -1},
      {"start of this controller, it leads", 13, {5}, 0},
      {"start led by another controller", 13, {6}, 3},
      {"unknown command", 14, {1, 0, 0, 0, 0}, 3},
  };
  uint8_t seq = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frame f;
    f.addr = 5;
    f.seq = ++seq;
    f.cmd = c.cmd;
    f.len = static_cast<uint8_t>(c.payload.size());
    std::copy(c.payload.begin(), c.payload.end(), f.payload);
    uint8_t bytes[kMaxFrameBytes];
    const uint16_t crc = Crc16(bytes + 1, static_cast<size_t>(EncodeFrame(f, bytes) - 3));
    for (int sending = 0; sending < 2; ++sending) {
      Frame reply;
      const bool answered = node_.handle(f, crc, reply);
      ASSERT_EQ(answered, c.outcome >= 0) << "sending " << sending;
      if (answered) {
        EXPECT_EQ(reply.payload[9], c.outcome) << "sending " << sending;
      }
    }
  }
}

TEST_F(DeviceNodeTest, PathBatchesAreTakenOnceAndInOrder) {
  ASSERT_EQ(Send(Op::StopMotor, 9, {5}, 1), 0);
  ASSERT_EQ(Send(Op::StopMotor, 9, {1}, 20), 0);  // released: follows path points
  ASSERT_EQ(Send(Op::InitPath, 9, {}, 2), 0);
  const int32_t points[7] = {10, 20, 30, 40, 50, 60, 70};
  EXPECT_EQ(Batch(9, 0, points, 4, 3), 0);
  EXPECT_EQ(last_.npoints, 4);
  EXPECT_EQ(Batch(9, 0, points, 4, 4), 0);  // duplicate under a new number: ignored
  EXPECT_EQ(last_.npoints, 4);
  EXPECT_EQ(Batch(9, 6, points + 6, 1, 5), static_cast<int>(Outcome::RefusedGap));
  EXPECT_EQ(last_.npoints, 4);
  EXPECT_EQ(Batch(9, 2, points + 2, 5, 6), 0);  // overlaps: only 50, 60, 70 are new
  EXPECT_EQ(last_.npoints, 7);
  EXPECT_EQ(node_.pointsAccepted(), 7);
  ASSERT_EQ(Send(Op::StartPathMode, VEK_GROUP_ALL, {9}, 7), 0);
  EXPECT_EQ(Send(Op::StartPathMode, VEK_GROUP_ALL, {9}, 7), 0);  // repeat: started once
  network_.advance(0.5);
  EXPECT_EQ(network_.controller(3)->view().actual, 70);
  EXPECT_EQ(network_.controller(3)->view().underruns, 0);
  // After a new path the count starts again at 0.
  ASSERT_EQ(Send(Op::InitPath, 9, {}, 8), 0);
  EXPECT_EQ(Batch(9, 0, points, 1, 9), 0);
  EXPECT_EQ(last_.npoints, 1);
}

TEST_F(DeviceNodeTest, WatchdogStopsAnAxisThatHearsNothingAndHolds) {
  ASSERT_EQ(Send(Op::StopMotor, 6, {5}, 1), 0);
  ASSERT_EQ(Send(Op::LoadTraj, 6, {0x84, 0, 0, 343, 0}, 2), 0);
  ASSERT_EQ(Send(Op::LoadTraj, 6, {0xB2, 0, 65536, 0, 0}, 3), 0);  // 1 count per tick
  // Commands to the other controllers do not feed this one.
  for (int i = 0; i < 30; ++i) {
    network_.advance(0.1);
    ASSERT_EQ(Send(Op::NoOp, 5, {}, static_cast<uint8_t>(10 + i)), 0);
  }
  network_.advance(0.1);
  const AxisView stopped = network_.controller(2)->view();
  EXPECT_TRUE(stopped.stat & VEK_STAT_WATCHDOG);
  EXPECT_TRUE(stopped.aux & VEK_AUX_SERVO_ON);  // holding, not dropped
  // Stopped near 2 s of travel at 1953 counts/s, plus its braking distance.
  EXPECT_GT(stopped.actual, 3800);
  EXPECT_LT(stopped.actual, 4000 + 150);
  network_.advance(1.0);
  EXPECT_EQ(network_.controller(2)->view().actual, stopped.actual);
  // Fed, a moving axis runs on; a new motion clears the bit.
  ASSERT_EQ(Send(Op::LoadTraj, 6, {0xB2, 0, 65536, 0, 0}, 4), 0);
  EXPECT_FALSE(last_.stat & VEK_STAT_WATCHDOG);
  for (int i = 0; i < 30; ++i) {
    network_.advance(0.1);
    ASSERT_EQ(Send(Op::NoOp, 6, {}, static_cast<uint8_t>(50 + i)), 0);
  }
  EXPECT_FALSE(last_.stat & VEK_STAT_WATCHDOG);
  EXPECT_GT(network_.controller(2)->view().actual, stopped.actual + 5000);
}

}  // namespace
