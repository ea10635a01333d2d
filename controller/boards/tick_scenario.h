// SPDX-License-Identifier: Apache-2.0
// The servo tick's worst case, the same on the host and on the emulated board: three axes
// with the servo loop running play a path whose points come one per tick (each tick pops a
// point and starts a new segment), kept topped up, with a home search armed on every axis.
// `measure` wraps each node tick and keeps the largest and the total of what it counts.
#ifndef CONTROLLER_BOARDS_TICK_SCENARIO_H
#define CONTROLLER_BOARDS_TICK_SCENARIO_H

#include <stdint.h>

#include "controller/core/node.h"
#include "controller/core/protocol.h"
#include "controller/sim_plant/sim_plant.h"

namespace bench {

struct TickCost {
  uint64_t worst = 0, total = 0;
  uint32_t ticks = 0;
};

struct NoRecord {
  void operator()(uint32_t, uint64_t) const {}
};

// Runs `ticks` servo ticks; `count` (a function object) returns a running counter that the
// tick's cost is the difference of; `record(tick, cost)` sees each tick's.
template <typename Counter, typename Record = NoRecord>
TickCost RunTickScenario(ctl::Node& node, ctl::SimPlant& plant, uint32_t ticks, Counter count,
                         Record record = Record{}) {
  ctl::SimAxisSetup axes[3];
  for (ctl::SimAxisSetup& a : axes) a.takesDrive = true;  // the servo loop runs, as for DC motors
  plant.begin(axes, 3, false);
  ctl::NodeConfig config;
  config.axes = 3;
  node.begin(config, plant);

  ctl::Command c;
  for (int i = 0; i < 3; ++i) {
    c = ctl::Command{};
    c.code = ctl::Code::SetGain;
    c.gains = ctl::Gains{100, 1000, 10, 100, 255, 0, 4000, 1, 5};
    node.execute(i, c);
    c = ctl::Command{};
    c.code = ctl::Code::StopMotor;
    c.byte = 0x05;  // servo on, holding
    node.execute(i, c);
    c.byte = 0x01;  // released: ready for the path
    node.execute(i, c);
    c = ctl::Command{};
    c.code = ctl::Code::InitPath;
    node.execute(i, c);
    c = ctl::Command{};
    c.code = ctl::Code::SetHoming;
    c.byte = 0x11;  // capture on the switch, never reached: checked every tick
    node.execute(i, c);
  }

  uint32_t sent[3] = {};
  auto topUp = [&](int i) {
    while (node.status(i).npoints < ctl::kPathCapacity - ctl::kMaxBatch) {
      ctl::Command b;
      b.code = ctl::Code::AddPathpoints;
      b.firstPoint = sent[i];
      b.rate = ctl::kMaxPathRate;
      b.count = ctl::kMaxBatch;
      for (int k = 0; k < b.count; ++k) {
        const int32_t n = static_cast<int32_t>(sent[i] + k);
        b.points[k] = (i == 1 ? -3 : 3 + i) * n;  // 3 to 5 counts a point, Y going down
      }
      if (node.execute(i, b) != ctl::Outcome::Accepted) break;
      sent[i] += b.count;
    }
  };
  for (int i = 0; i < 3; ++i) topUp(i);
  c = ctl::Command{};
  c.code = ctl::Code::StartPathMode;
  for (int i = 0; i < 3; ++i) node.execute(i, c);

  TickCost cost;
  for (uint32_t t = 0; t < ticks; ++t) {
    const uint64_t before = count();
    node.tick();
    const uint64_t spent = count() - before;
    record(t, spent);
    if (spent > cost.worst) cost.worst = spent;
    cost.total += spent;
    ++cost.ticks;
    for (int i = 0; i < 3; ++i) topUp(i);
  }
  return cost;
}

}  // namespace bench

#endif
