// SPDX-License-Identifier: Apache-2.0
// bench_servo_tick: the controller core's worst servo tick for three axes playing a path
// with the servo loop running (controller/boards/tick_scenario.h).
//  - on this computer: instructions per tick, counted by the processor (perf events), or,
//    where that counter cannot be had, nanoseconds: the scenario is run several times and
//    each tick's shortest time kept, so a tick that was merely interrupted does not count;
//  - on the Cortex-M4: the firmware's bench image run under QEMU with instruction counting,
//    which gives the Thumb-2 instructions per tick; cycles are estimated from them.
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <string>

#include "controller/boards/tick_scenario.h"

namespace {

constexpr uint32_t kTicks = 20000;
constexpr int kTimedRuns = 7;
// Cycles per instruction assumed for the core's integer code on a Cortex-M4 running from
// flash with the prefetch and caches on: single-cycle ALU work, two-cycle loads, branches
// of two to four cycles.
constexpr double kM4CyclesPerInstruction = 1.4;
constexpr double kTickMicroseconds = 1e6 / 1953.125;

int OpenInstructionCounter() {
  perf_event_attr attr{};
  attr.type = PERF_TYPE_HARDWARE;
  attr.size = sizeof attr;
  attr.config = PERF_COUNT_HW_INSTRUCTIONS;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  const int fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  if (fd >= 0) ioctl(fd, PERF_EVENT_IOC_ENABLE, 0);
  return fd;
}

void OnThisComputer() {
  ctl::SimPlant plant;
  static ctl::Node node;
  const int fd = OpenInstructionCounter();
  bench::TickCost cost;
  const char* unit = "instructions";
  if (fd >= 0) {
    cost = bench::RunTickScenario(node, plant, kTicks, [fd] {
      uint64_t v = 0;
      return read(fd, &v, sizeof v) == sizeof v ? v : 0;
    });
  } else {
    unit = "ns (no instruction counter here; each tick's best of several runs)";
    auto now = [] {
      return static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count());
    };
    std::vector<uint64_t> best(kTicks, UINT64_MAX);
    for (int run = 0; run < kTimedRuns; ++run) {
      bench::RunTickScenario(node, plant, kTicks, now,
                             [&best](uint32_t t, uint64_t spent) { best[t] = std::min(best[t], spent); });
    }
    cost = bench::TickCost{};
    for (uint64_t b : best) {
      cost.worst = std::max(cost.worst, b);
      cost.total += b;
      ++cost.ticks;
    }
  }
  std::printf("host:      worst tick %llu %s, mean %.0f, over %u ticks (counter reads included)\n",
              static_cast<unsigned long long>(cost.worst), unit, double(cost.total) / cost.ticks, cost.ticks);
}

void OnTheCortexM4() {
#ifdef FIRMWARE_DIR
  const std::string command = std::string("qemu-system-arm -M netduinoplus2 -nographic -monitor none -serial stdio "
                                          "-icount shift=0 -semihosting-config enable=on,target=native -kernel ") +
                              FIRMWARE_DIR + "/tando-fw-qemu-bench.elf";
  FILE* q = popen(command.c_str(), "r");
  unsigned long long worst = 0, total = 0, ticks = 0, clock = 0;
  char line[256];
  bool found = false;
  while (q && fgets(line, sizeof line, q)) {
    if (std::sscanf(line, "worst %llu total %llu ticks %llu clock %llu", &worst, &total, &ticks, &clock) == 4)
      found = true;
  }
  if (q) pclose(q);
  if (!found || ticks == 0 || clock == 0) {
    std::printf("cortex-m4: the bench image did not report (is qemu-system-arm installed?)\n");
    return;
  }
  // One instruction a nanosecond; SysTick counts at the core clock.
  const double perCount = 1e9 / double(clock);
  const double worstInsn = double(worst) * perCount, meanInsn = double(total) / double(ticks) * perCount;
  const double worstCycles = worstInsn * kM4CyclesPerInstruction;
  std::printf("cortex-m4: worst tick %.0f instructions, mean %.0f, over %llu ticks\n", worstInsn, meanInsn, ticks);
  std::printf("           about %.0f cycles (at %.1f per instruction): %.1f us of the %.0f us tick at 100 MHz "
              "(F411), %.1f us at 84 MHz (F401)\n",
              worstCycles, kM4CyclesPerInstruction, worstCycles / 100.0, kTickMicroseconds, worstCycles / 84.0);
#else
  std::printf("cortex-m4: built without the firmware (TANDO_FIRMWARE off)\n");
#endif
}

}  // namespace

int main() {
  OnThisComputer();
  OnTheCortexM4();
}
