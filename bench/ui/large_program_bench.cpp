// A 200 MB finishing program (tests/sim/large_program.h), generated once in a scratch
// folder, through what Open sets going, each stage on its own, against wc -l on the file:
//  - BM_WcLines: `wc -l` as a process; "peak_MB" its largest resident size.
//  - BM_Open: the console's load, a slice at a time as the window runs it; "worst_slice_ms"
//    is the longest the window waits in one LoadTimer tick, "program_MB" the memory the
//    program takes (text and index), "file_MB" the file's size.
//  - BM_CheckProcess: the preview's check, `tando-sim --check --json --path` as a process;
//    "peak_MB" its largest resident size, "report_MB" its report.
//  - BM_Preview: that report read (on the preview's worker thread in the window) and the
//    top view's path layer drawn at 600 x 400.
// Peak memory of the console's process while it holds the program: "console_peak_MB" of
// BM_Preview (the load, the report and the drawing), the high-water mark of the process.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/ui/preview_data.h"
#include "console/ui/toolpath_view.h"
#include "gcode/program_loader.h"
#include "gcode/session.h"
#include "tests/sim/large_program.h"

extern char** environ;

namespace {

constexpr long kProgramBytes = 200000000;
constexpr double kMB = 1 << 20;

char g_scratch[] = "/tmp/tando-large-bench-XXXXXX";

std::string Scratch(const char* name) { return std::string(g_scratch) + "/" + name; }

const std::string& Program() {
  static std::string path = [] {
    if (!mkdtemp(g_scratch)) std::abort();
    std::atexit([] {
      for (const char* name : {"large.nc", "report.json"}) std::remove(Scratch(name).c_str());
      rmdir(g_scratch);
    });
    const std::string file = Scratch("large.nc");
    if (!WriteLargeProgram(file, kProgramBytes)) std::abort();
    return file;
  }();
  return path;
}

double FileMB(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_size / kMB : 0;
}

// Runs argv in dir with standard output to outPath; its largest resident size in MB, or
// -1 when it failed.
double RunProcess(const char* const* argv, const char* dir, const std::string& outPath) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&files, dir);
  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss / 1024.0;
}

double PeakOfThisProcessMB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void BM_WcLines(benchmark::State& state) {
  const char* argv[] = {"/usr/bin/wc", "-l", Program().c_str(), nullptr};
  double peak = 0;
  for (auto _ : state) peak = RunProcess(argv, "/", "/dev/null");
  if (peak < 0) state.SkipWithError("wc failed");
  state.counters["peak_MB"] = peak;
  state.counters["file_MB"] = FileMB(Program());
}
BENCHMARK(BM_WcLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Open(benchmark::State& state) {
  auto session = std::make_unique<Session>();
  double worst = 0;
  for (auto _ : state) {
    ProgramLoader loader;
    auto started = std::chrono::steady_clock::now();
    int result = loader.Begin(session->program, Program().c_str());
    while (result == ProgramLoader::kReading) {
      result = loader.Continue(session->program);
      const auto now = std::chrono::steady_clock::now();
      worst = std::max(worst, std::chrono::duration<double, std::milli>(now - started).count());
      started = now;
    }
    if (result != 0) state.SkipWithError("load failed");
  }
  state.counters["worst_slice_ms"] = worst;
  state.counters["program_MB"] = session->program.memoryBytes() / kMB;
  state.counters["file_MB"] = FileMB(Program());
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CheckProcess(benchmark::State& state) {
  const char* argv[] = {TANDO_SIM_PATH, "--check", "--json", "--path", Program().c_str(), nullptr};
  double peak = 0;
  for (auto _ : state) peak = RunProcess(argv, TANDO_MACHINE_DIR, Scratch("report.json"));
  if (peak < 0) state.SkipWithError("tando-sim failed");
  state.counters["peak_MB"] = peak;
  state.counters["report_MB"] = FileMB(Scratch("report.json"));
}
BENCHMARK(BM_CheckProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Preview(benchmark::State& state) {
  auto session = std::make_unique<Session>();  // the console holds the program meanwhile
  if (LoadProgram(*session, Program().c_str()) != 0) state.SkipWithError("load failed");
  QFile file(QString::fromStdString(Scratch("report.json")));
  if (!file.open(QIODevice::ReadOnly)) {
    state.SkipWithError("no report: run BM_CheckProcess first");
    return;
  }
  const QByteArray json = file.readAll();
  int points = 0;
  for (auto _ : state) {
    auto report = std::make_shared<CheckReport>(ParseCheckReport(json));
    points = static_cast<int>(report->points.size());
    ToolpathView view(ToolpathView::Kind::Top);
    view.resize(600, 400);
    view.SetReport(report);
    (void)view.grab();  // starts the drawing on the view's worker
    while (!view.layerReady()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  state.counters["points"] = points;
  state.counters["console_peak_MB"] = PeakOfThisProcessMB();
}
BENCHMARK(BM_Preview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
