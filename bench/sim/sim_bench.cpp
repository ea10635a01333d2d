// Simulated seconds per wall second on the virtual clock ("sim_s" counter, a rate over wall time):
// a dry run streaming a path on three axes, three axes in continuous motion, an idle
// machine, and the exchange rate of a polling loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "vekbus/sim.h"
#include "vekbus/vekbus.h"

namespace {

using namespace vekbus;

void OpenVirtual() {
  SimConfig c;
  c.clock = Clock::Virtual;
  SimConfigure(c);
  ErrorPrinting(0);
  VekInit("SIM", 115200);
  for (uint8_t a = 1; a <= 3; ++a) {
    ServoStopMotor(a, 5);
    ServoLoadTraj(a, 0x84, 0, 0, 343, 0);
    ServoStopMotor(a, ServoGetStopCtrl(a) & 0x01);
    ServoInitPath(a);
  }
}

// The console and planner on a path at 30 points per second: every 333 ms a supervisor
// tick tops the three buffers up to 30 points in batches of 7 and restarts path mode.
void BM_DryRunPath(benchmark::State& state) {
  OpenVirtual();
  long k = 0;
  int32_t batch[3][7];
  double simulated = 0;
  for (auto _ : state) {
    const double t0 = SimTime();
    VekNoOp(1);
    while (ServoGetNPoints(1) <= 30) {
      for (int i = 0; i < 7; ++i, ++k) {
        const double s = k * 0.01;
        batch[0][i] = static_cast<int32_t>(20000 * std::cos(s));
        batch[1][i] = static_cast<int32_t>(20000 * std::sin(s));
        batch[2][i] = static_cast<int32_t>(50 * k % 4000);
      }
      for (uint8_t a = 1; a <= 3; ++a) ServoAddPathpoints(a, 7, batch[a - 1], 30);
      VekNoOp(1);
    }
    VekNoOp(2);
    VekNoOp(3);
    if (!(ServoGetAux(1) & 0x40)) ServoStartPathMode(255, 0);
    SimAdvance(0.333);
    simulated += SimTime() - t0;
  }
  state.counters["sim_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  VekShutdown();
}
BENCHMARK(BM_DryRunPath)->UseRealTime();

// The per-tick worst case: all three axes move on every tick.
void BM_ThreeAxesMoving(benchmark::State& state) {
  OpenVirtual();
  for (uint8_t a = 1; a <= 3; ++a) ServoLoadTraj(a, a == 2 ? 0xF2 : 0xB2, 0, 65536, 0, 0);
  double simulated = 0;
  for (auto _ : state) {
    SimAdvance(1.0);
    simulated += 1.0;
  }
  state.counters["sim_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  VekShutdown();
}
BENCHMARK(BM_ThreeAxesMoving)->UseRealTime();

void BM_IdleMachine(benchmark::State& state) {
  OpenVirtual();
  double simulated = 0;
  for (auto _ : state) {
    VekNoOp(1);
    SimAdvance(1.0);
    simulated += 1.0;
  }
  state.counters["sim_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
  VekShutdown();
}
BENCHMARK(BM_IdleMachine)->UseRealTime();

void BM_PollingExchange(benchmark::State& state) {
  OpenVirtual();
  ServoLoadTraj(1, 0xB2, 0, 65536, 0, 0);
  for (auto _ : state) benchmark::DoNotOptimize(VekNoOp(1));
  state.SetItemsProcessed(state.iterations());
  VekShutdown();
}
BENCHMARK(BM_PollingExchange)->UseRealTime();

}  // namespace
