// The reply a simulated controller keeps between changes is the one it would build afresh,
// whatever commands, ticks and faults came before.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "vekbus/sim_controller.h"
#include "vekbus/vekbus.h"

namespace vekbus_test {
namespace {

using namespace vekbus;

std::string Text(const Reply& r) {
  return "stat " + std::to_string(r.stat) + " aux " + std::to_string(r.aux) + " pos " + std::to_string(r.pos) +
         " perror " + std::to_string(r.perror) + " npoints " + std::to_string(r.npoints);
}

// One random step on the controller: a command with arguments that make things happen
// within a few ticks (short moves, a switch near the start, a tight error limit), a run of
// ticks, or a fault. Returns what it did, for the failure message.
std::string RandomStep(SimController& c, std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto position = [&] { return pick(4001) - 2000; };
  Request r;
  r.addr = 1;
  static int32_t points[VEK_MAX_BATCH];
  switch (pick(17)) {
    case 0: r.op = Op::NoOp; break;
    case 1: r.op = Op::DefineStatus, r.args[0] = pick(256); break;
    case 2: r.op = Op::SetIoCtrl, r.args[0] = pick(256); break;
    case 3: {
      static const int kStops[] = {0, 1, 2, 3, 5, 9, 0x21, 0x25};
      r.op = Op::StopMotor, r.args[0] = kStops[pick(8)];
      break;
    }
    case 4: r.op = Op::ClearBits; break;
    case 5:
      r.op = Op::SetGain;
      r.args[6] = pick(3) == 0 ? 20 + pick(200) : 0;  // error limit
      break;
    case 6: {
      static const int kModes[] = {0x84, 0x93, 0x93, 0xB2, 0xF2, 0x9F, 0x13, 0xA2};
      r.op = Op::LoadTraj;
      r.args[0] = kModes[pick(8)];
      r.args[1] = position();
      r.args[2] = pick(2) ? pick(4) * 65536 + pick(65536) : pick(40000);  // some below a count a tick
      r.args[3] = pick(3) == 0 ? 0 : pick(20000);
      break;
    }
    case 7: {
      static const int kHoming[] = {0, 0x10, 0x11, 0x20, 0x21};
      r.op = Op::SetHoming, r.args[0] = kHoming[pick(5)];
      break;
    }
    case 8: r.op = Op::ResetRelHome; break;
    case 9: r.op = Op::InitPath; break;
    case 10: {
      r.op = Op::AddPathpoints;
      r.npoints = 1 + pick(VEK_MAX_BATCH);
      for (int i = 0; i < r.npoints; ++i) points[i] = position();
      r.points = points;
      r.args[0] = r.npoints;
      r.args[1] = 1 + pick(1953);
      break;
    }
    case 11: r.op = Op::StartPathMode; break;
    case 12: {
      const int ticks = pick(2) ? 1 + pick(3) : 1 + pick(60);
      c.run(ticks, pick(2) ? pick(ticks) : ticks);
      return "run " + std::to_string(ticks);
    }
    case 13: c.watchdogStop(); return "watchdog";
    case 14: c.dropServo(); return "drop servo";
    case 15: {
      const bool blocked = pick(2);
      c.setBlocked(blocked);
      return blocked ? "block" : "unblock";
    }
    default: {
      const bool present = pick(2);
      c.setHomeSwitchPresent(present);
      return present ? "switch back" : "switch gone";
    }
  }
  c.execute(r);
  return std::string(OpName(r.op)) + " " + std::to_string(r.args[0]);
}

TEST(KeptReplyTest, IsTheFreshReplyAfterEveryCommandTickAndFault) {
  for (bool instant : {false, true}) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
      std::mt19937 rng(seed);
      SimAxisConfig axis;
      axis.startCounts = 0;
      axis.homeSwitchCounts = 300;
      axis.homeSwitchBelow = seed % 2 == 0;
      SimController c;
      c.reset(axis, instant);
      for (int step = 0; step < 2000; ++step) {
        const std::string did = RandomStep(c, rng);
        const Reply kept = c.reply(), fresh = c.snapshot();
        ASSERT_EQ(Text(kept), Text(fresh)) << (instant ? "instant" : "timed") << " seed " << seed << " step "
                                           << step << " after " << did;
      }
    }
  }
}

}  // namespace
}  // namespace vekbus_test
