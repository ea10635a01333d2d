// Loading, parsing and executing a 2.4 MB CAM-like program: rows of short tangent lines
// joined by half circles, with line numbers, comments and a feed every few rows.
// Execution runs with contouring on into the real planner, on the simulated machine with
// instant moves, finishing each started path at once as a supervisor would.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "corvane/corvane.h"
#include "gcode/interpreter.h"
#include "gcode/program_buffer.h"
#include "gcode/program_warnings.h"
#include "gcode/session.h"
#include "vekbus/sim.h"
#include "vekbus/vekbus.h"

namespace {

constexpr size_t kProgramBytes = 2400000;

std::string MakeProgram() {
  std::string text;
  text.reserve(kProgramBytes + 200);
  char line[128];
  int n = 10;
  auto add = [&](const char* format, auto... args) {
    std::snprintf(line, sizeof line, format, args...);
    text += line;
  };
  add("(CAM program: pocket finishing, rows joined by half circles)\r\nG17 G00 X0 Y0 Z0.1000\r\n");
  double y = 0.0;
  for (int row = 0; text.size() < kProgramBytes; ++row) {
    if (row % 10 == 0) add("(row %d)\r\nN%d G01 Z-0.0500 F%.1f\r\n", row, n += 10, 30.0 + row % 7);
    const double dir = row % 2 == 0 ? 1.0 : -1.0;
    for (int step = 1; step <= 40; ++step) {
      double x = row % 2 == 0 ? step * 0.1 : 4.0 - step * 0.1;
      add("N%d G01 X%.4f Y%.4f\r\n", n += 10, x, y);
    }
    // Half circle of radius 0.05 to the next row, tangent at both ends.
    add("N%d G0%d X%.4f Y%.4f I0.0000 J0.0500\r\n", n += 10, dir > 0 ? 3 : 2, row % 2 == 0 ? 4.0 : 0.0, y + 0.1);
    y += 0.1;
  }
  add("G00 Z0.1000\r\nM30\r\n");
  return text;
}

struct Fixture {
  std::unique_ptr<Session> session = std::make_unique<Session>();
  std::string path;

  Fixture() {
    path = "/tmp/bench_gcode_" + std::to_string(getpid()) + ".txt";
    std::string program = MakeProgram();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(program.data(), 1, program.size(), file);
    std::fclose(file);
    if (LoadProgram(*session, path.c_str()) != 0) std::abort();

    vekbus::SimConfig sim;
    sim.clock = vekbus::Clock::Virtual;
    sim.instantMoves = true;
    vekbus::SimConfigure(sim);
    VekSetMessageHandler([](const char*, int, void*) {}, nullptr);
    if (VekInit("SIM", 115200) != 3) std::abort();
    for (uint8_t addr = 1; addr <= 3; ++addr) {
      VekDefineStatus(addr, 0xC9);
      ServoStopMotor(addr, 5);
    }
    MachineConfig& c = session->config;
    std::strcpy(c.comport, "SIM");
    c.xaxis = 1, c.yaxis = 2, c.zaxis = 3, c.bufsize = 30, c.pfreq = 30;
    c.xscale = c.yscale = c.zscale = 2000.0f;
    c.xmaxvel = c.ymaxvel = 2.0f, c.zmaxvel = 1.0f, c.maxPathFeed = 2.0f;
    if (SetPathParams2(30, 30, 1, 2, 3, 255, 0, 2000, 2000, 2000, 10) != 0) std::abort();
    SetTangentTolerance(3.0f);
    session->run.motionState = 0;
  }
  ~Fixture() {
    VekShutdown();
    std::remove(path.c_str());
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_LoadProgram(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    if (LoadProgram(*f.session, f.path.c_str()) != 0) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kProgramBytes));
  state.counters["lines"] = f.session->program.lineCount;
}
BENCHMARK(BM_LoadProgram)->Unit(benchmark::kMillisecond);

void BM_ParseBlock(benchmark::State& state) {
  Fixture& f = Shared();
  const ProgramBuffer& program = f.session->program;
  InterpreterState interp;
  for (auto _ : state) {
    for (int i = 0; i < program.lineCount; ++i) benchmark::DoNotOptimize(ParseBlock(interp, program.Line(i)));
  }
  state.SetItemsProcessed(state.iterations() * program.lineCount);
}
BENCHMARK(BM_ParseBlock)->Unit(benchmark::kMillisecond);

// The warnings of the whole loaded program, as a check on opening it asks for them.
void BM_FindProgramWarnings(benchmark::State& state) {
  Fixture& f = Shared();
  size_t warnings = 0;
  for (auto _ : state) warnings = FindProgramWarnings(f.session->program).size();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kProgramBytes));
  state.counters["warnings"] = static_cast<double>(warnings);
}
BENCHMARK(BM_FindProgramWarnings)->Unit(benchmark::kMillisecond);

// The same over the file's text, numbered by the file's lines.
void BM_FindTextWarnings(benchmark::State& state) {
  static const std::string text = MakeProgram();
  size_t warnings = 0;
  for (auto _ : state) warnings = FindTextWarnings(text).size();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["warnings"] = static_cast<double>(warnings);
}
BENCHMARK(BM_FindTextWarnings)->Unit(benchmark::kMillisecond);

// Puts the machine where the started path or move ends, as streaming it would (moves are
// instant on this machine), so the next path starts from there.
void FinishPath(Session& session) {
  const float* end = session.interp.target;
  MoveRapid(session, end[0], end[1], end[2]);
  session.run.motionState = 0;
}

void BM_ExecuteBlock(benchmark::State& state) {
  Fixture& f = Shared();
  Session& session = *f.session;
  const ProgramBuffer& program = session.program;
  int64_t blocks = 0, paths = 0;
  for (auto _ : state) {
    session.interp.feedPerSecond = 0.5f;
    for (int i = 0; i < program.lineCount; ++i) {
      int r = ExecuteBlock(session, program.Line(i), 1);
      if (r == -1) {  // a pending path was started: finish it, then the block runs again
        FinishPath(session);
        ++paths;
        r = ExecuteBlock(session, program.Line(i), 1);
      }
      if (r < -1) session.interp.pathPending = 0;  // a full list: drop it and go on
      if (session.run.motionState != 0) FinishPath(session);
      ++blocks;
    }
  }
  state.SetItemsProcessed(blocks);
  state.counters["paths"] = benchmark::Counter(static_cast<double>(paths) / state.iterations());
}
BENCHMARK(BM_ExecuteBlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
