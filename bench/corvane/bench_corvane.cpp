// Path planner throughput, bus left out: path points generated per second on lines and on
// arcs, and segment adds per second. Run: build/bin/bench_corvane
#include <benchmark/benchmark.h>

#include "corvane/path_generator.h"
#include "corvane/planner.h"
#include "corvane/seg_list.h"

namespace {

using corvane::Planner;

// 2000 counts per unit, 30 points/s, 0.05 units per tick, acceleration 0.01 per tick^2.
void Configure(Planner* pl) {
  corvane::StoreScalesAndAccel(&pl->params, 2000, 2000, 2000, 9);
  corvane::SetFeedPerSecond(&pl->params, 1.5f);
}

// 1000 lines of one unit, alternating 1 degree left and right of +X (about 20 points each).
void AddZigzag(Planner* pl) {
  corvane::ClearSegList(&pl->list, {0, 0, 0});
  for (int i = 0; i < corvane::kMaxSegments; ++i) {
    const float y = (i % 2) ? 0.0f : 0.01745f;
    corvane::AddLineSeg(&pl->list, pl->params, {float(i + 1), y, 0});
  }
}

// 1000 full circles of radius 1 in the XY plane (about 125 points each).
void AddCircles(Planner* pl) {
  corvane::ClearSegList(&pl->list, {1, 0, 0});
  for (int i = 0; i < corvane::kMaxSegments; ++i)
    corvane::AddArcSeg(&pl->list, pl->params, {1, 0, 0}, {0, 0, 0}, {0, 0, 1});
}

void RunPoints(benchmark::State& state, void (*build)(Planner*)) {
  static Planner pl;
  Configure(&pl);
  build(&pl);
  if (pl.list.count != corvane::kMaxSegments) state.SkipWithError("path not built");
  corvane::ResetPath(&pl.state, &pl.list);
  corvane::PathCounts c;
  int64_t points = 0;
  for (auto _ : state) {
    if (corvane::GetNextPathPoint(&pl.state, &pl.list, pl.params, &c) != 0)
      corvane::ResetPath(&pl.state, &pl.list);  // about once per 20000 points
    benchmark::DoNotOptimize(c);
    ++points;
  }
  state.SetItemsProcessed(points);
}

void BM_LinePoints(benchmark::State& state) { RunPoints(state, AddZigzag); }
void BM_ArcPoints(benchmark::State& state) { RunPoints(state, AddCircles); }

void RunAdds(benchmark::State& state, void (*build)(Planner*)) {
  static Planner pl;
  Configure(&pl);
  for (auto _ : state) {
    build(&pl);
    benchmark::DoNotOptimize(pl.list.count);
  }
  if (pl.list.count != corvane::kMaxSegments) state.SkipWithError("path not built");
  state.SetItemsProcessed(state.iterations() * corvane::kMaxSegments);
}

void BM_AddLineSeg(benchmark::State& state) { RunAdds(state, AddZigzag); }
void BM_AddArcSeg(benchmark::State& state) { RunAdds(state, AddCircles); }

BENCHMARK(BM_LinePoints);
BENCHMARK(BM_ArcPoints);
BENCHMARK(BM_AddLineSeg);
BENCHMARK(BM_AddArcSeg);

}  // namespace

BENCHMARK_MAIN();
