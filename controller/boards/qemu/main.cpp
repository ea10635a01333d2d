// SPDX-License-Identifier: Apache-2.0
// The controller under QEMU: the core with the simulated plant behind the board layer, three
// axes at addresses 1, 2 and 3. Each home switch sits 2,000 counts on the positive side of
// where its axis starts, until the simulation-only command places it elsewhere.
#include "controller/boards/board.h"
#include "controller/boards/line_loop.h"
#include "controller/core/node.h"
#include "controller/sim_plant/sim_plant.h"
#include "controller/stm32/tick_timer.h"
#include "controller/stm32/usart_line.h"

// Each axis's status and auxiliary status bytes (stat | aux << 8) after the latest tick, for
// the emulator tests, which read them from memory without a word on the line.
extern "C" {
volatile uint32_t axis_status[3] = {};
}

namespace {
ctl::SimPlant g_plant;
ctl::Node g_node;

void ShowStatus(uint32_t) {
  for (int i = 0; i < 3; ++i) {
    const ctl::Status s = g_node.status(i);
    axis_status[i] = s.stat | static_cast<uint32_t>(s.aux) << 8;
  }
}
}  // namespace

int main() {
  const uint32_t sysclk = board::Start();
  ctl::SimAxisSetup axes[3];
  for (ctl::SimAxisSetup& a : axes) a.switchCounts = a.startCounts + 2000;
  g_plant.begin(axes, 3, false);
  ctl::NodeConfig config;
  config.axes = 3;
  g_node.begin(config, g_plant);
  stm32::StartLine(sysclk, 115200, nullptr);
  stm32::StartTickTimer(sysclk, nullptr);
  for (;;) board::RunPass(g_node, ShowStatus);
}
