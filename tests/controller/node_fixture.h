// A controller node on the simulated plant, driven as a board drives it: request frames in
// byte by byte, reply frames out, servo ticks in between.
#ifndef TESTS_CONTROLLER_NODE_FIXTURE_H
#define TESTS_CONTROLLER_NODE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "controller/core/node.h"
#include "controller/sim_plant/sim_plant.h"

namespace controller_test {

using namespace ctl;
using Bytes = std::vector<uint8_t>;

// Payload fields in order, each written little-endian in its size (1, 2 or 4 bytes).
struct Field {
  int bytes;
  int64_t value;
};

inline Frame Request(uint8_t addr, uint8_t cmd, std::initializer_list<Field> fields, uint8_t seq) {
  Frame f;
  f.addr = addr;
  f.cmd = cmd;
  f.seq = seq;
  for (const Field& field : fields) {
    for (int i = 0; i < field.bytes; ++i) f.payload[f.len++] = static_cast<uint8_t>(field.value >> (8 * i));
  }
  return f;
}

inline Bytes Encode(const Frame& f) {
  uint8_t out[kMaxFrameBytes];
  return Bytes(out, out + EncodeFrame(f, out));
}

class NodeTest : public ::testing::Test {
 protected:
  // Axes at line addresses 5, 6, 9, each starting at 0 with its switch 2000 counts above.
  void SetUp() override { Begin(); }

  void Begin(uint32_t watchdogTicks = 3907, bool instant = false) {
    SimAxisSetup setup[3];
    plant_.begin(setup, 3, instant);
    NodeConfig config;
    config.axes = 3;
    config.address[0] = 5, config.address[1] = 6, config.address[2] = 9;
    config.watchdogTicks = watchdogTicks;
    config.instantMoves = instant;
    node_.begin(config, plant_);
  }

  // Sends the bytes; returns the reply frames that came out.
  std::vector<Frame> Feed(const Bytes& bytes) {
    std::vector<Frame> replies;
    FrameParser parser;
    for (uint8_t b : bytes) {
      node_.receive(b);
      uint8_t out[kMaxFrameBytes];
      const int n = node_.transmit(out, sizeof out);
      for (int i = 0; i < n; ++i) {
        if (parser.push(out[i])) replies.push_back(parser.frame());
      }
    }
    return replies;
  }

  // One request; the outcome of its reply (-1: no reply), with the status in last_.
  int Send(uint8_t addr, Code code, std::initializer_list<Field> fields = {}) {
    return SendFrame(Request(addr, static_cast<uint8_t>(code), fields, ++seq_));
  }
  int SendFrame(const Frame& f) {
    const std::vector<Frame> replies = Feed(Encode(f));
    if (replies.empty()) return -1;
    EXPECT_EQ(replies.size(), 1u);
    const Frame& r = replies.back();
    EXPECT_TRUE(r.reply);
    EXPECT_EQ(r.seq, f.seq);
    EXPECT_EQ(r.cmd, f.cmd);
    EXPECT_EQ(r.len, kReplyPayloadBytes);
    last_.stat = r.payload[0];
    last_.aux = r.payload[1];
    last_.pos = static_cast<int32_t>(Get32(r.payload + 2));
    last_.perror = static_cast<int16_t>(Get16(r.payload + 6));
    last_.npoints = r.payload[8];
    return r.payload[9];
  }

  void Ticks(int n) {
    for (int i = 0; i < n; ++i) node_.tick();
  }

  // Servo on and holding, acceleration loaded (Q16 counts per tick squared).
  void ServoOn(uint8_t addr, int32_t acc = 655) {
    ASSERT_EQ(Send(addr, Code::StopMotor, {{1, 5}}), 0);
    ASSERT_EQ(Send(addr, Code::LoadTraj, {{1, 0x84}, {4, 0}, {4, 0}, {4, acc}, {1, 0}}), 0);
  }
  void Run(uint8_t addr, int32_t vel, uint8_t mode = 0xB2) {
    ASSERT_EQ(Send(addr, Code::LoadTraj, {{1, mode}, {4, 0}, {4, vel}, {4, 0}, {1, 0}}), 0);
  }
  int Batch(uint8_t addr, uint32_t first, const std::vector<int32_t>& points, int rate = 60) {
    Frame f = Request(addr, static_cast<uint8_t>(Code::AddPathpoints),
                      {{4, first}, {2, rate}, {1, static_cast<int64_t>(points.size())}}, ++seq_);
    for (int32_t p : points) {
      Put32(f.payload + f.len, static_cast<uint32_t>(p));
      f.len += 4;
    }
    return SendFrame(f);
  }

  SimPlant plant_;
  Node node_;
  Status last_;
  uint8_t seq_ = 0;
};

}  // namespace controller_test

#endif
