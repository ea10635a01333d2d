// Serial line figures against vekbus-emu on a pseudo-terminal paced as the wire at 115200
// baud would be (10 bits a byte, one way at a time, each reply 2 ms after its request):
//  - how long discovery takes with three controllers;
//  - exchanges per second (no-ops, and full path batches of 7 points);
//  - the bus time of every supervisor tick, at 30, 60 and 120 points per second, while the
//    console runs a 4 in line on X from its manual line and the arcs program (rapids,
//    contoured lines and arcs, a helix): for the ticks that stream a path, the first tick
//    of a path (the worst of the paths), the mean and the worst, as a share of the tick
//    interval (the rest of the tick is the user interface's); then the worst tick of any
//    kind (idle, a rapid, a path's start, its streaming, its end), and the path buffers
//    that ran dry before a path's end.
//   bench_serial [--bufsize N] [--turnaround-ms T] [--unpaced] [--load N]
// --load N keeps N threads busy on other cores while it measures.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/console_view.h"
#include "tests/vekbus/emu_process.h"
#include "vekbus/vekbus.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

class QuietView : public ConsoleView {
 public:
  Answer AskYesNoCancel(const char*) override { return Answer::No; }
  std::optional<std::string> ChooseProgramFile() override { return program; }
  std::string program;
};

struct BenchOptions {
  int bufsize = 30;
  int load = 0;
  std::vector<std::string> emu{"--baud", "115200"};
};

void Exchanges(const std::string& link) {
  // Discovery: three controllers at 1 to 3 answer at once, the five empty addresses cost
  // their tries (docs/protocol.md, Discovery).
  double fastest = 1e9, slowest = 0;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    if (VekInit(link.c_str(), 115200) != 3) {
      std::printf("no controllers: %s\n", VekLastError());
      return;
    }
    fastest = std::min(fastest, Since(start));
    slowest = std::max(slowest, Since(start));
  }
  std::printf("VekInit, three controllers: %5.0f ms fastest, %5.0f ms slowest of 5\n", fastest * 1000, slowest * 1000);
  long n = 0;
  auto start = Clock::now();
  while (Since(start) < 1.0) n += VekNoOp(1);
  std::printf("no-op exchanges:          %6.0f per second\n", n / Since(start));
  const int32_t points[7] = {0, 0, 0, 0, 0, 0, 0};
  n = 0;
  start = Clock::now();
  while (Since(start) < 1.0) {
    if (n % 18 == 0) ServoInitPath(1);
    n += ServoAddPathpoints(1, 7, points, 30);
  }
  std::printf("7-point batch exchanges:  %6.0f per second\n", n / Since(start));
  VekShutdown();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a tick did, by motionState before and after it: idle, a rapid's start (its block
// ran), a rapid under way, a path's start (its block ran: InitPath), a path streaming
// (AddPathPoints), a path fully sent and still moving.
constexpr const char* kKinds[] = {"idle", "rapid start", "rapid", "path start", "path", "path end"};
int KindOf(int before, int after) {
  if (before == 1) return 4;
  if (before == 2) return 5;
  if (before == 3) return 2;
  return after == 1 ? 3 : after == 3 ? 1 : 0;
}

// Each supervisor tick's bus time, in seconds, by what the tick did.
struct TickTimes {
  double interval = 0;
  std::vector<double> streaming;  // ticks that began streaming a path (motionState 1)
  std::vector<double> first;      // the first of those in each path
  double worstOfKind[6] = {};
  int lastBefore = 0;
  void Add(int before, int after, double took) {
    if (before == 1) {
      if (lastBefore != 1) first.push_back(took);
      streaming.push_back(took);
    }
    lastBefore = before;
    double& w = worstOfKind[KindOf(before, after)];
    w = std::max(w, took);
  }
  int WorstKind() const { return static_cast<int>(std::max_element(worstOfKind, worstOfKind + 6) - worstOfKind); }
};

enum class Run { kLine, kArcs };

// Ticks as PathTimer would (periodically) until the run is over; false on a timeout.
bool TickUntilDone(Console& console, TickTimes& t, bool programRun) {
  auto next = Clock::now();
  bool moved = false;
  for (int tick = 0; tick < 3000; ++tick) {
    const RunState& run = console.session().run;
    const int before = run.motionState;
    const auto start = Clock::now();
    console.PathTimerTimer();
    t.Add(before, run.motionState, Since(start));
    moved = moved || run.motionState != 0;
    if (moved && run.motionState == 0 && (!programRun || run.programRunning == 0)) return true;
    if (!console.controls().PathTimer.enabled) return false;
    next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t.interval));
    std::this_thread::sleep_until(next);
  }
  return false;
}

// The console on the emulated line at the rate: a 4 in line at 1 in/s from the manual
// line, or the arcs program through Open and Start.
bool RunOnLine(const std::string& dir, const std::string& link, int pfreq, int bufsize, Run what, TickTimes& t) {
  std::ofstream(dir + "/tando.ini") << ReadAll(TANDO_MACHINE_DIR "/tando.ini") << "\npfreq: " << pfreq
                                    << "\nbufsize: " << bufsize << "\ncomport: " << link << "\n";
  std::ofstream(dir + "/tando.tll") << ReadAll(TANDO_MACHINE_DIR "/tando.tll");
  QuietView view;
  view.program = BENCH_SERIAL_DIR "/arcs.nc";
  Console console(&view, dir);
  console.OKButtonClick();
  console.StartupTimerTimer();
  if (!console.controls().PathTimer.enabled) {
    std::printf("%3d points/s: start-up failed (%s)\n", pfreq, VekLastError());
    return false;
  }
  console.AllOnButtonClick();
  console.PathTimerTimer();  // the supervisor enables the controls
  t.interval = console.controls().PathTimer.intervalMs / 1000.0;
  if (what == Run::kLine) {
    console.SetImmediateEditText("G01 X4 F60");
    console.ExecuteButtonClick();
  } else {
    console.OpenButtonClick();
    console.StartButtonClick();
  }
  const bool done = TickUntilDone(console, t, what == Run::kArcs);
  console.FormClose();
  return done && !t.streaming.empty();
}

void SupervisorTicks(const std::string& dir, int pfreq, Run what, const BenchOptions& o) {
  EmuProcess emu;
  if (!emu.Start(dir, o.emu)) {
    std::printf("%3d points/s: vekbus-emu did not start\n", pfreq);
    return;
  }
  TickTimes t;
  const bool ok = RunOnLine(dir, emu.link(), pfreq, o.bufsize, what, t);
  emu.Stop();
  if (!ok) {
    std::printf("%3d points/s: the run did not end\n", pfreq);
    return;
  }
  const std::vector<double>& b = t.streaming;
  double sum = 0;
  for (double x : b) sum += x;
  const double mean = sum / b.size(), worst = *std::max_element(b.begin(), b.end());
  const double first = *std::max_element(t.first.begin(), t.first.end());
  auto share = [&t](double x) { return 100 * x / t.interval; };
  const int kind = t.WorstKind();
  std::printf("%5d  %4.0f  %6.1f %3.0f%%  %6.1f %3.0f%%  %6.1f  %3.0f%%  |  %6.1f %3.0f%% %-11s %5zu %5ld\n", pfreq,
              t.interval * 1000, first * 1000, share(first), mean * 1000, share(mean), worst * 1000, share(worst),
              t.worstOfKind[kind] * 1000, share(t.worstOfKind[kind]), kKinds[kind], t.first.size(),
              emu.Count("underruns"));
  std::printf("       worst by kind, ms:");
  for (int k = 0; k < 6; ++k) {
    if (t.worstOfKind[k] > 0) std::printf(" %s %.1f", kKinds[k], t.worstOfKind[k] * 1000);
  }
  std::printf("\n");
}

bool ParseOptions(int argc, char** argv, BenchOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--unpaced") {
      o.emu.clear();
    } else if (arg == "--bufsize" && i + 1 < argc) {
      o.bufsize = std::atoi(argv[++i]);
    } else if (arg == "--load" && i + 1 < argc) {
      o.load = std::atoi(argv[++i]);
    } else if (arg == "--turnaround-ms" && i + 1 < argc) {
      o.emu.insert(o.emu.end(), {"--turnaround-ms", argv[++i]});
    } else {
      std::fprintf(stderr, "usage: bench_serial [--bufsize N] [--turnaround-ms T] [--unpaced] [--load N]\n");
      return false;
    }
  }
  return true;
}

// Threads that keep other cores busy while the bench measures.
class BusyLoops {
 public:
  explicit BusyLoops(int n) {
    for (int i = 0; i < n; ++i) {
      threads_.emplace_back([this] {
        volatile unsigned long spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
      });
    }
  }
  ~BusyLoops() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options;
  if (!ParseOptions(argc, argv, options)) return 2;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ErrorPrinting(0);
  VekSetMessageHandler([](const char*, int, void*) {}, nullptr);  // the power notice
  char pattern[] = "/tmp/bench-serial-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  BusyLoops busy(options.load);
  if (options.load > 0) std::printf("%d busy threads on other cores\n", options.load);
  {
    EmuProcess emu;
    if (!emu.Start(dir, options.emu)) {
      std::printf("vekbus-emu did not start\n");
      return 1;
    }
    Exchanges(emu.link());
  }
  for (Run what : {Run::kLine, Run::kArcs}) {
    std::printf("\n%s, bufsize %d: bus time of the supervisor's ticks, ms and share of the tick\n",
                what == Run::kLine ? "4 in line on X (manual line)" : "arcs.nc (program)", options.bufsize);
    std::printf(" rate  tick   first tick      mean       worst streaming |  worst of every tick    paths  dry\n");
    for (int pfreq : {30, 60, 120}) SupervisorTicks(dir, pfreq, what, options);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
