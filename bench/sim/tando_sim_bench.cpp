// tando-sim's speed on the machine in machine/:
//  - BM_DryRunContoured: a long contoured pocket (rounded rectangles of lines and arcs),
//    run in time through the console; "machine_x" is machine seconds per wall second
//    (target: at least 1000). Arg 1 also samples the axes for a plot.
//  - BM_CheckProcess: the whole tando-sim process on a 2.4 MB CAM-like program of about
//    80,000 blocks, start-up included (target: under 30 ms). Arg 1 adds --json.
//  - BM_CheckProcessWithArcs: the whole process on a 2.3 MB program of short moves, feed
//    words every few blocks, arcs at odd depths and many short paths (79,443 blocks, 6,620
//    arcs). Target: 2.6 ms.
//  - BM_CheckInProcess, BM_CheckInProcessWithArcs: the same checks without the process
//    start, for the split.
//  - BM_HelpProcess: tando-sim --help, the cost of starting and ending the program alone.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/tando_sim/dry_run.h"

extern char** environ;

namespace {

const std::string kMachineDir = TANDO_MACHINE_DIR;

// Where the generated programs go; removed at exit. A plain array, so that it outlives
// every static destructor.
char g_scratch[] = "/tmp/tando-sim-bench-XXXXXX";

std::string ScratchFolder() {
  static bool made = [] {
    if (!mkdtemp(g_scratch)) return false;
    std::atexit([] {
      for (const char* name : {"/pocket.nc", "/pocket.png", "/cam.nc", "/cam_arcs.nc"}) {
        std::remove((std::string(g_scratch) + name).c_str());
      }
      rmdir(g_scratch);
    });
    return true;
  }();
  return made ? g_scratch : "/tmp";
}

// Rounded rectangles about (6, 4.5), growing by 0.05 in per loop, each one path of four
// lines and four tangent arcs, at 2 in/s: about 10 minutes of machine time.
const std::string& ContouredPocket() {
  static std::string path = [] {
    std::string file = ScratchFolder() + "/pocket.nc";
    std::FILE* f = std::fopen(file.c_str(), "w");
    const double cx = 6, cy = 4.5, r = 0.25;
    std::fprintf(f, "M21\nG17 G00 X%.4f Y%.4f Z0.1\nG01 Z-0.05 F120\n", cx - 0.5 + r, cy - 0.5);
    for (double h = 0.5; h <= 4.0; h += 0.05) {
      double x0 = cx - h, x1 = cx + h, y0 = cy - h, y1 = cy + h;
      std::fprintf(f, "G01 X%.4f Y%.4f\n", x0 + r, y0);
      std::fprintf(f, "G01 X%.4f\nG03 X%.4f Y%.4f I0 J%.4f\n", x1 - r, x1, y0 + r, r);
      std::fprintf(f, "G01 Y%.4f\nG03 X%.4f Y%.4f I%.4f J0\n", y1 - r, x1 - r, y1, -r);
      std::fprintf(f, "G01 X%.4f\nG03 X%.4f Y%.4f I0 J%.4f\n", x0 + r, x0, y1 - r, -r);
      std::fprintf(f, "G01 Y%.4f\nG03 X%.4f Y%.4f I%.4f J0\n", y0 + r, x0 + r, y0, r);
    }
    std::fprintf(f, "G00 Z0.1\nM30\n");
    std::fclose(f);
    return file;
  }();
  return path;
}

// A raster finish over a wavy surface as a CAM system posts it: numbered blocks, mostly
// bare coordinates, a rapid retract at the end of each row, about 2.4 MB.
const std::string& CamProgram() {
  static std::string path = [] {
    std::string file = ScratchFolder() + "/cam.nc";
    std::FILE* f = std::fopen(file.c_str(), "w");
    long n = 1;
    std::fprintf(f, "(raster finish, wavy surface)\nN%ld G17 M21\nN%ld G00 X0.5000 Y0.5000 Z0.2000\n", n, n + 1);
    n += 2;
    const int rows = 100, points = 760;
    for (int row = 0; row < rows; ++row) {
      double y = 0.5 + row * 0.08;
      for (int i = 0; i < points; ++i) {
        int k = row % 2 ? points - 1 - i : i;
        double x = 0.5 + k * 0.0143;
        double z = -0.1 - 0.05 * std::sin(x * 1.7) * std::cos(y * 1.3);
        if (i == 0) {
          std::fprintf(f, "N%ld G00 X%.4f Y%.4f\nN%ld G01 Z%.4f F40\n", n, x, y, n + 1, z);
          n += 2;
        } else {
          std::fprintf(f, "N%ld X%.4f Y%.4f Z%.4f\n", n, x, y, z);
          n += 1;
        }
      }
      std::fprintf(f, "N%ld G00 Z0.2000\n", n);
      n += 1;
    }
    std::fprintf(f, "N%ld M30\n", n);
    std::fclose(f);
    return file;
  }();
  return path;
}

// A 3D finish with rounded corners as a CAM system posts it, about 2.4 MB: per cell a rapid,
// a plunge to an odd depth, short moves across a wavy surface with a feed word every few
// blocks, and two arcs at the depth reached; about 79,000 blocks, 6,900 of them arcs.
const std::string& CamProgramWithArcs() {
  static std::string path = [] {
    std::string file = ScratchFolder() + "/cam_arcs.nc";
    std::FILE* f = std::fopen(file.c_str(), "w");
    long n = 1;
    std::fprintf(f, "(3d finish with rounded corners)\nN%ld G17 M21\n", n++);
    const int cells = 3310, moves = 19;
    for (int cell = 0; cell < cells; ++cell) {
      double x = 0.5 + (cell % 50) * 0.2, y = 0.5 + (cell / 50) * 0.11;
      double z = -0.0123 - 0.0007 * (cell % 37);
      std::fprintf(f, "N%ld G00 X%.4f Y%.4f Z0.1000\nN%ld G01 Z%.4f F%d\n", n, x, y, n + 1, z,
                   20 + cell % 3 * 5);
      n += 2;
      for (int i = 1; i <= moves; ++i) {
        double px = x + i * 0.0071;
        double pz = z - 0.004 * std::sin(px * 7.3) * std::cos(y * 2.9);
        double py = y + 0.001 * i;
        if (i % 4 == 0) {
          std::fprintf(f, "N%ld X%.4f Y%.4f Z%.4f F%d\n", n++, px, py, pz, 30 + i % 8 * 5);
        } else if (i % 2 == 0 || i == moves) {
          std::fprintf(f, "N%ld X%.4f Y%.4f Z%.4f\n", n++, px, py, pz);
        } else {
          std::fprintf(f, "N%ld X%.4f Z%.4f\n", n++, px, pz);  // Y follows on the next block
        }
        if (i == moves) z = pz;
      }
      double ex = x + moves * 0.0071, ey = y + moves * 0.001, r = 0.03;
      std::fprintf(f, "N%ld G03 X%.4f Y%.4f I0 J%.4f\n", n, ex + r, ey + r, r);
      std::fprintf(f, "N%ld G02 X%.4f Y%.4f I%.4f J0\n", n + 1, ex + 2 * r, ey + 2 * r, r);
      std::fprintf(f, "N%ld G00 Z0.1000\n", n + 2);
      n += 3;
    }
    std::fprintf(f, "N%ld M30\n", n);
    std::fclose(f);
    return file;
  }();
  return path;
}

// One whole dry run or check in this process; false (the bench marked failed) unless it
// ends as expected.
bool DryRunOnce(const SimOptions& options, RunResult expected, RunReport& report,
                benchmark::State& state) {
  DryRun run(options);
  std::string error;
  if (!run.Prepare(error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  report = options.check ? run.Check() : run.Run();
  if (report.result != expected) {
    state.SkipWithError(RunResultName(report.result));
    return false;
  }
  return true;
}

void BM_DryRunContoured(benchmark::State& state) {
  SimOptions options;
  options.dir = kMachineDir;
  options.program = ContouredPocket();
  if (state.range(0)) options.plotPath = ScratchFolder() + "/pocket.png";  // samples only
  double machineSeconds = 0;
  for (auto _ : state) {
    RunReport report;
    if (!DryRunOnce(options, RunResult::Completed, report, state)) return;
    machineSeconds += report.timeSeconds;
  }
  state.counters["machine_x"] = benchmark::Counter(machineSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DryRunContoured)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs tando-sim with argv (null-terminated, argv[0] the program) once per iteration, its
// output thrown away; the bench fails unless it exits 0.
void SpawnEachIteration(benchmark::State& state, const char* const* argv, const char* failure) {
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("cannot start tando-sim");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError(failure);
      break;
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
}

// The whole tando-sim --check process on `program`; arg 1 adds --json.
void CheckProcess(benchmark::State& state, const std::string& program) {
  std::string dirArg = kMachineDir;
  const char* argv[] = {TANDO_SIM_PATH, "--check", "--dir", dirArg.c_str(), program.c_str(),
                        state.range(0) ? "--json" : nullptr, nullptr};
  SpawnEachIteration(state, argv, "the check did not pass");
  struct stat info {};
  stat(program.c_str(), &info);
  state.counters["MB"] = static_cast<double>(info.st_size) / 1e6;
}
void BM_CheckProcess(benchmark::State& state) { CheckProcess(state, CamProgram()); }
BENCHMARK(BM_CheckProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckProcessWithArcs(benchmark::State& state) { CheckProcess(state, CamProgramWithArcs()); }
BENCHMARK(BM_CheckProcessWithArcs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// tando-sim --help: nothing but the process's start and end.
void BM_HelpProcess(benchmark::State& state) {
  const char* argv[] = {TANDO_SIM_PATH, "--help", nullptr};
  SpawnEachIteration(state, argv, "tando-sim --help failed");
}
BENCHMARK(BM_HelpProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void CheckInProcess(benchmark::State& state, const std::string& program) {
  SimOptions options;
  options.dir = kMachineDir;
  options.program = program;
  options.check = true;
  long blocks = 0;
  for (auto _ : state) {
    RunReport report;
    if (!DryRunOnce(options, RunResult::Checked, report, state)) return;
    blocks = report.blocks;
  }
  state.counters["blocks"] = static_cast<double>(blocks);
}
void BM_CheckInProcess(benchmark::State& state) { CheckInProcess(state, CamProgram()); }
BENCHMARK(BM_CheckInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_CheckInProcessWithArcs(benchmark::State& state) { CheckInProcess(state, CamProgramWithArcs()); }
BENCHMARK(BM_CheckInProcessWithArcs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
