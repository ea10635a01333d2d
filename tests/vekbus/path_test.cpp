// Path mode: points streamed into the buffer are played one per 1/rate second, linearly
// interpolated per servo tick; path mode ends when the buffer runs dry.
#include <vector>

#include "tests/vekbus/sim_fixture.h"

namespace vekbus_test {
namespace {

class PathTest : public SimTest {
 protected:
  // What the planner does before a path: release the stop, empty the buffer.
  static void PreparePath(uint8_t addr) {
    ServoStopMotor(addr, ServoGetStopCtrl(addr) & 0x01);
    ServoInitPath(addr);
  }
  static int Send(uint8_t addr, const std::vector<int32_t>& pts, size_t from, size_t n, int freq) {
    return ServoAddPathpoints(addr, static_cast<int>(n), pts.data() + from, freq);
  }
  // Growing steps of at least 100 counts: no three points on a line, and at 30 per second
  // the command moves more than a count per tick.
  static std::vector<int32_t> Ramp(int n) {
    std::vector<int32_t> p;
    for (int k = 1; k <= n; ++k) p.push_back(100 * k + k * k);
    return p;
  }
};

// Streams like the planner, keeping about 20 points queued, and records the servo tick at
// which the command first reaches each point. The buffer is topped up right after a point
// is reached, so that no point is reached while an exchange is on the line.
TEST_F(PathTest, StreamedPathIsFollowedPointByPointAndEndsWhenTheBufferRunsDry) {
  for (int freq : {30, 60, 120}) {
    SCOPED_TRACE(freq);
    ASSERT_EQ(Open(), 3);
    ServoOn(1);
    PreparePath(1);
    const std::vector<int32_t> pts = Ramp(60);
    size_t sent = 0;
    auto topUp = [&] {
      VekNoOp(1);
      if (sent < pts.size() && ServoGetNPoints(1) < 20) {
        const size_t n = std::min<size_t>(7, pts.size() - sent);
        ASSERT_EQ(Send(1, pts, sent, n, freq), 1);
        sent += n;
      }
    };
    for (int i = 0; i < 3; ++i) topUp();
    ASSERT_EQ(ServoStartPathMode(255, 0), 1);
    VekNoOp(1);
    EXPECT_NE(ServoGetAux(1) & VEK_AUX_PATH_MODE, 0);

    const double ticksPerPoint = 1953.12 / freq;
    std::vector<long> reachedAt;  // servo tick at which the command first reached point k
    while (reachedAt.size() < pts.size() && SimTime() < 10) {
      SimAdvance(kTick);
      const AxisView v = Axis(1);
      const size_t k = reachedAt.size();
      if (v.commanded < pts[k]) continue;
      const double slope = k + 1 < pts.size() ? (pts[k + 1] - pts[k]) / ticksPerPoint : 0;
      EXPECT_LE(v.commanded - pts[k], slope + 1) << "point " << k;
      reachedAt.push_back(static_cast<long>(SimTime() / kTick + 1e-6));
      topUp();
    }
    ASSERT_EQ(reachedAt.size(), pts.size());
    for (size_t k = 1; k < reachedAt.size(); ++k) {
      EXPECT_NEAR(reachedAt[k] - reachedAt[k - 1], ticksPerPoint, 1.5) << "point " << k;
    }
    // The last point reached: path mode is over, the axis holds the last point.
    SimAdvance(0.05);
    VekNoOp(1);
    EXPECT_EQ(ServoGetAux(1) & VEK_AUX_PATH_MODE, 0);
    EXPECT_EQ(ServoGetNPoints(1), 0);
    EXPECT_EQ(ServoGetPos(1), pts.back());
    EXPECT_EQ(Axis(1).underruns, 0);
  }
}

TEST_F(PathTest, RunningDryBeforeThePathsLastPointCountsOneUnderrun) {
  ASSERT_EQ(Open(), 3);
  ServoOn(2);
  PreparePath(2);
  const std::vector<int32_t> pts = Ramp(21);
  Send(2, pts, 0, 7, 60);
  ServoStartPathMode(255, 0);
  SimAdvance(0.5);  // 7 points last 0.117 s
  VekNoOp(2);
  EXPECT_EQ(ServoGetAux(2) & VEK_AUX_PATH_MODE, 0);
  EXPECT_EQ(ServoGetPos(2), pts[6]);

  Send(2, pts, 7, 7, 60);  // the same path goes on: the buffer had run dry
  EXPECT_EQ(Axis(2).underruns, 1);
  Send(2, pts, 14, 7, 60);  // one dry spell, one underrun
  ServoStartPathMode(255, 0);
  SimAdvance(0.5);
  VekNoOp(2);
  EXPECT_EQ(ServoGetPos(2), pts.back());
  EXPECT_EQ(Axis(2).underruns, 1);

  PreparePath(2);  // a new path after a normal end is no underrun
  Send(2, pts, 0, 7, 60);
  EXPECT_EQ(Axis(2).underruns, 1);
}

TEST_F(PathTest, BufferRefusesABatchThatDoesNotFitAndKeepsWhatItHolds) {
  ASSERT_EQ(Open(), 3);
  ServoOn(1);
  PreparePath(1);
  const std::vector<int32_t> pts = Ramp(7);
  for (int i = 0; i < 18; ++i) ASSERT_EQ(Send(1, pts, 0, 7, 30), 1);
  EXPECT_EQ(ServoGetNPoints(1), 126);
  EXPECT_EQ(Send(1, pts, 0, 7, 30), 0);
  EXPECT_EQ(ServoGetNPoints(1), 126);
  AxisDetail d{};
  ASSERT_TRUE(SimGetAxisDetail(1, &d));
  EXPECT_EQ(d.refusedPoints, 7);
  EXPECT_EQ(Send(1, pts, 0, 2, 30), 1);
  EXPECT_EQ(ServoGetNPoints(1), VEK_PATH_CAPACITY);
  ServoInitPath(1);
  EXPECT_EQ(ServoGetNPoints(1), 0);
}

TEST_F(PathTest, MalformedBatchesAreNotSent) {
  ASSERT_EQ(Open(), 3);
  const int32_t pts[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  int traced = 0;
  SimSetTrace([&](const Command&) { ++traced; });
  EXPECT_EQ(ServoAddPathpoints(1, 0, pts, 30), 0);
  EXPECT_EQ(ServoAddPathpoints(1, 8, pts, 30), 0);
  EXPECT_EQ(ServoAddPathpoints(1, 3, nullptr, 30), 0);
  EXPECT_EQ(ServoAddPathpoints(1, 3, pts, 0), 0);
  EXPECT_EQ(traced, 0);
  EXPECT_EQ(Axis(1).pathPoints, 0);
}

TEST_F(PathTest, StartPathModeStartsOnlyControllersThatHoldPointsAndAreReleased) {
  ASSERT_EQ(Open(), 3);
  const std::vector<int32_t> pts = Ramp(7);
  ServoOn(1);
  PreparePath(1);
  Send(1, pts, 0, 7, 30);
  ServoOn(2);
  ServoStopMotor(2, 5);  // holding, not released
  ServoInitPath(2);
  Send(2, pts, 0, 7, 30);
  ServoOn(3);  // released, no points
  PreparePath(3);
  ServoStartPathMode(255, 0);
  EXPECT_NE(Axis(1).aux & VEK_AUX_PATH_MODE, 0);
  EXPECT_EQ(Axis(2).aux & VEK_AUX_PATH_MODE, 0);
  EXPECT_EQ(Axis(3).aux & VEK_AUX_PATH_MODE, 0);
  EXPECT_EQ(Axis(2).pathPoints, 7);

  // A stop during the path ends path mode and holds.
  ServoStopMotor(1, 5);
  EXPECT_EQ(Axis(1).aux & VEK_AUX_PATH_MODE, 0);
  const int32_t held = Axis(1).commanded;
  SimAdvance(0.3);
  EXPECT_EQ(Axis(1).commanded, held);
}

TEST_F(PathTest, InstantMovesConsumeThePathWhenItStarts) {
  config_.instantMoves = true;
  ASSERT_EQ(Open(), 3);
  ServoOn(1);
  PreparePath(1);
  const std::vector<int32_t> pts = Ramp(14);
  Send(1, pts, 0, 7, 30);
  Send(1, pts, 7, 7, 30);
  ServoStartPathMode(255, 0);
  VekNoOp(1);
  EXPECT_EQ(ServoGetAux(1) & VEK_AUX_PATH_MODE, 0);
  EXPECT_EQ(ServoGetNPoints(1), 0);
  EXPECT_EQ(ServoGetPos(1), pts.back());
  Send(1, pts, 0, 7, 30);  // the next batch of the same path is no underrun here
  EXPECT_EQ(Axis(1).underruns, 0);
}

}  // namespace
}  // namespace vekbus_test
