// Serial line figures against vekbus-emu on a pseudo-terminal paced as the wire at 115200
// baud would be (10 bits a byte, one way at a time, each reply 2 ms after its request):
//  - how long discovery takes with three controllers;
//  - exchanges per second (no-ops, and full path batches of 7 points);
//  - the bus time of the console's supervisor ticks while a path streams, at 30, 60 and 120
//    points per second: the first tick of the path, the mean and the worst, each as a share
//    of the tick interval (the rest of the tick is the user interface's), and the path
//    buffers that ran dry before the path's end.
//   bench_serial [--bufsize N] [--turnaround-ms T] [--unpaced]
#include <unistd.h>

#include <algorithm>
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
};

struct BenchOptions {
  int bufsize = 30;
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

// Bus time of each supervisor tick while a path streams (motionState 1), in seconds.
struct TickTimes {
  double interval = 0;
  std::vector<double> streaming;
};

// Runs a 4 in line at 1 in/s through the console's manual line, ticking as PathTimer would.
bool StreamOneLine(const std::string& dir, const std::string& link, int pfreq, int bufsize, TickTimes& t) {
  std::ofstream(dir + "/tando.ini") << ReadAll(TANDO_MACHINE_DIR "/tando.ini") << "\npfreq: " << pfreq
                                    << "\nbufsize: " << bufsize << "\ncomport: " << link << "\n";
  std::ofstream(dir + "/tando.tll") << ReadAll(TANDO_MACHINE_DIR "/tando.tll");
  QuietView view;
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
  console.SetImmediateEditText("G01 X4 F60");
  console.ExecuteButtonClick();
  bool streamed = false;
  auto next = Clock::now();
  for (int tick = 0; tick < 1000; ++tick) {
    const int state = console.session().run.motionState;
    const auto start = Clock::now();
    console.PathTimerTimer();
    const double took = Since(start);
    if (state == 1) {
      t.streaming.push_back(took);
      streamed = true;
    } else if (streamed && state == 0) {
      break;
    }
    next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t.interval));
    std::this_thread::sleep_until(next);
  }
  console.FormClose();
  return !t.streaming.empty();
}

void SupervisorTicks(const std::string& dir, int pfreq, const BenchOptions& o) {
  EmuProcess emu;
  if (!emu.Start(dir, o.emu)) {
    std::printf("%3d points/s: vekbus-emu did not start\n", pfreq);
    return;
  }
  TickTimes t;
  const bool ok = StreamOneLine(dir, emu.link(), pfreq, o.bufsize, t);
  emu.Stop();
  if (!ok) return;
  const std::vector<double>& b = t.streaming;
  double sum = 0;
  for (double x : b) sum += x;
  const double mean = sum / b.size(), worst = *std::max_element(b.begin(), b.end());
  auto share = [&t](double x) { return 100 * x / t.interval; };
  std::printf("%3d points/s, bufsize %d: tick %3.0f ms; bus time first %5.1f ms (%3.0f%%), mean %5.1f ms (%3.0f%%), "
              "worst %5.1f ms (%3.0f%%); %zu ticks; underruns %ld\n",
              pfreq, o.bufsize, t.interval * 1000, b[0] * 1000, share(b[0]), mean * 1000, share(mean), worst * 1000,
              share(worst), b.size(), emu.Count("underruns"));
}

bool ParseOptions(int argc, char** argv, BenchOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--unpaced") {
      o.emu.clear();
    } else if (arg == "--bufsize" && i + 1 < argc) {
      o.bufsize = std::atoi(argv[++i]);
    } else if (arg == "--turnaround-ms" && i + 1 < argc) {
      o.emu.insert(o.emu.end(), {"--turnaround-ms", argv[++i]});
    } else {
      std::fprintf(stderr, "usage: bench_serial [--bufsize N] [--turnaround-ms T] [--unpaced]\n");
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options;
  if (!ParseOptions(argc, argv, options)) return 2;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ErrorPrinting(0);
  char pattern[] = "/tmp/bench-serial-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  {
    EmuProcess emu;
    if (!emu.Start(dir, options.emu)) {
      std::printf("vekbus-emu did not start\n");
      return 1;
    }
    Exchanges(emu.link());
  }
  for (int pfreq : {30, 60, 120}) SupervisorTicks(dir, pfreq, options);
  std::filesystem::remove_all(dir);
  return 0;
}
