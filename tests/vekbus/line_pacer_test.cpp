// The emulator's wire timing, on explicit times: bytes arrive one byte time apart, a reply
// waits until the line is free, and only bytes whose time has come are handed out.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tools/vekbus_emu/line_pacer.h"

namespace {

using std::chrono::microseconds;

const PacerTime t0 = PacerTime() + std::chrono::seconds(100);

// The arrival times of every received byte that is due by `now`.
std::vector<PacerTime> Arrivals(LinePacer& pacer, PacerTime now) {
  std::vector<PacerTime> times;
  uint8_t byte;
  PacerTime at;
  while (pacer.nextArrived(now, byte, at)) times.push_back(at);
  return times;
}

int DueCount(const LinePacer& pacer, PacerTime now) {
  const uint8_t* data = nullptr;
  return pacer.dueToSend(now, data);
}

TEST(LinePacer, UnpacedBytesAreDueAtOnce) {
  LinePacer pacer(0);
  const uint8_t bytes[3] = {1, 2, 3};
  pacer.received(bytes, 3, t0);
  EXPECT_EQ(Arrivals(pacer, t0), std::vector<PacerTime>(3, t0));
  ASSERT_TRUE(pacer.send(bytes, 3, t0));
  EXPECT_EQ(DueCount(pacer, t0), 3);
}

TEST(LinePacer, ReceivedBytesArriveOneByteTimeApart) {
  LinePacer pacer(115200);
  const auto byte = pacer.byteTime();
  const double byteMicroseconds = std::chrono::duration<double, std::micro>(byte).count();
  EXPECT_NEAR(byteMicroseconds, 86.8, 0.1);
  const uint8_t request[8] = {0xA5, 1, 0, 0, 7, 1, 0xEB, 0x32};
  pacer.received(request, 8, t0);
  EXPECT_TRUE(Arrivals(pacer, t0 + byte - microseconds(1)).empty());
  EXPECT_EQ(Arrivals(pacer, t0 + 3 * byte), (std::vector<PacerTime>{t0 + byte, t0 + 2 * byte, t0 + 3 * byte}));
  EXPECT_EQ(pacer.nextDue(), t0 + 4 * byte);
  EXPECT_EQ(Arrivals(pacer, t0 + 100 * byte).back(), t0 + 8 * byte);
  EXPECT_EQ(pacer.nextDue(), PacerTime::max());
}

// One way at a time: a reply asked for before the request is through starts after it, and
// bytes that come in while a reply goes out arrive after it.
TEST(LinePacer, TheLineCarriesOneWayAtATime) {
  LinePacer pacer(9600);
  const auto byte = pacer.byteTime();
  const uint8_t bytes[10] = {};
  pacer.received(bytes, 10, t0);  // through at t0 + 10 byte times
  ASSERT_EQ(Arrivals(pacer, t0 + 10 * byte).size(), 10u);
  ASSERT_TRUE(pacer.send(bytes, 4, t0 + byte));  // asked for too early
  EXPECT_EQ(DueCount(pacer, t0 + 14 * byte - microseconds(1)), 3);
  EXPECT_EQ(DueCount(pacer, t0 + 14 * byte), 4);
  pacer.sent(4);
  EXPECT_FALSE(pacer.sending());
  pacer.received(bytes, 1, t0 + 2 * byte);  // sent by the host meanwhile
  EXPECT_EQ(Arrivals(pacer, t0 + 20 * byte), std::vector<PacerTime>{t0 + 15 * byte});
  // A reply asked for after a quiet spell leaves when asked.
  ASSERT_TRUE(pacer.send(bytes, 2, t0 + 30 * byte));
  EXPECT_EQ(DueCount(pacer, t0 + 31 * byte), 1);
}

TEST(LinePacer, BytesBeyondItsRoomAreRefused) {
  LinePacer pacer(115200);
  std::vector<uint8_t> many(LinePacer::kCapacity + 1);
  EXPECT_FALSE(pacer.send(many.data(), static_cast<int>(many.size()), t0));
  EXPECT_TRUE(pacer.send(many.data(), LinePacer::kCapacity, t0));
  EXPECT_FALSE(pacer.send(many.data(), 1, t0));
  pacer.received(many.data(), static_cast<int>(many.size()), t0);
  EXPECT_EQ(pacer.receiveRoom(), 0);
  // The ring wraps: what is sent makes room again, in order.
  const uint8_t* data = nullptr;
  const PacerTime late = t0 + std::chrono::seconds(10);
  ASSERT_EQ(pacer.dueToSend(late, data), LinePacer::kCapacity);
  pacer.sent(LinePacer::kCapacity - 2);
  const uint8_t tail[3] = {7, 8, 9};
  ASSERT_TRUE(pacer.send(tail, 3, late));
  ASSERT_EQ(pacer.dueToSend(late, data), 2);  // up to the end of the ring
  pacer.sent(2);
  ASSERT_EQ(pacer.dueToSend(late + std::chrono::seconds(1), data), 3);
  EXPECT_EQ(data[0], 7);
  EXPECT_EQ(data[2], 9);
}

}  // namespace
