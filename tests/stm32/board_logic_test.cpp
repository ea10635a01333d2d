// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdint>

#include "controller/stm32/byte_ring.h"
#include "controller/stm32/clock.h"
#include "controller/stm32/encoder_count.h"
#include "controller/stm32/step_plan.h"

namespace {

using stm32::ByteRing;
using stm32::PlanBurst;
using stm32::StepTiming;

TEST(ByteRing, KeepsOrderAcrossIndexWrapAndRefusesWhenFull) {
  ByteRing<8> ring;
  uint8_t b = 0;
  // 70,000 bytes through an 8-byte ring: the 16-bit indices wrap with bytes still queued.
  uint8_t next = 0, expect = 0;
  for (int round = 0; round < 10000; ++round) {
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(ring.put(next++));
    for (int i = 0; i < 7; ++i) {
      ASSERT_TRUE(ring.take(b));
      ASSERT_EQ(b, expect++);
    }
  }
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(ring.put(static_cast<uint8_t>(i)));
  EXPECT_FALSE(ring.put(99));  // full: the byte is dropped, nothing overwritten
  EXPECT_EQ(ring.count(), 8);
  EXPECT_EQ(ring.room(), 0);
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(ring.take(b));
    EXPECT_EQ(b, i);
  }
  EXPECT_FALSE(ring.take(b));
  EXPECT_TRUE(ring.empty());
}

// 100 MHz timer: 51,200 counts a tick, 2.5 us pulses, 5 us set-up, 2.5 us hold.
constexpr StepTiming kTiming{stm32::TickCounts(100000000), 250, 500, 250};

TEST(StepPlan, BurstsFitTheTickWithSetUpAndHold) {
  struct Case {
    int32_t target, position;
    uint32_t count;
    bool reverse;
  };
  const uint32_t most = kTiming.maxStepsPerTick();
  const Case cases[] = {
      {0, 0, 0, false},
      {1, 0, 1, false},
      {-1, 0, 1, true},
      {10, 3, 7, false},
      {-5, 5, 10, true},
      {1000, 0, most, false},                  // beyond the rate limit: the rest follows next tick
      {INT32_MIN, INT32_MAX, most, true},      // the whole counter apart
      {INT32_MAX, INT32_MIN, most, false},
  };
  EXPECT_GE(most * 1953.125, 100000.0);  // at least 100 k steps a second
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " from " << c.position);
    const stm32::StepBurst b = PlanBurst(c.target, c.position, kTiming);
    EXPECT_EQ(b.count, c.count);
    if (b.count == 0) continue;
    EXPECT_EQ(b.reverse, c.reverse);
    EXPECT_GE(b.period, kTiming.minPeriod());                            // pulse, then low time
    EXPECT_GE(b.period - kTiming.pulseCounts, kTiming.setupCounts);      // first pulse after set-up
    EXPECT_LE(b.count * b.period, kTiming.tickCounts - kTiming.holdCounts);  // ends before the next tick
  }
}

TEST(StepPlan, CountsFromNanoseconds) {
  EXPECT_EQ(stm32::CountsOf(2500, 100000000), 250u);
  EXPECT_EQ(stm32::CountsOf(2500, 84000000), 210u);
  EXPECT_EQ(stm32::CountsOf(1, 84000000), 1u);  // rounded up: never shorter than asked
}

TEST(EncoderCount, FollowsWrapsBothWays) {
  struct Step {
    uint16_t counter;
    int32_t position;
  };
  stm32::EncoderCount enc;
  enc.reset(65530, 100);
  const Step steps[] = {
      {65535, 105}, {4, 110},        // up through the wrap
      {65534, 104}, {33534, -31896},  // down through it, then far down
      {1534, -63896},
  };
  for (const Step& s : steps) EXPECT_EQ(enc.update(s.counter), s.position) << s.counter;
  enc.reset(0, INT32_MAX);
  EXPECT_EQ(enc.update(1), INT32_MIN);  // the 32-bit count wraps like a counter, no trap
}

TEST(Clock, TickAndBaudDividers) {
  EXPECT_EQ(stm32::TickCounts(100000000), 51200u);
  EXPECT_EQ(stm32::TickCounts(84000000), 43008u);
  EXPECT_EQ(stm32::TickCounts(168000000), 86016u);
  EXPECT_EQ(stm32::TickCounts(stm32::kHsiHz), 8192u);
  EXPECT_EQ(stm32::BaudDivider(100000000, 115200), 868u);  // 115,207 baud
  EXPECT_EQ(stm32::BaudDivider(84000000, 115200), 729u);
}

}  // namespace
