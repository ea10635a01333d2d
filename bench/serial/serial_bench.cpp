// Serial line figures against vekbus-emu over a pseudo-terminal (wall clock, 115200 baud):
//  - exchanges per second (no-ops, and full path batches of 7 points);
//  - the bus time of one supervisor tick while a path streams, at 30, 60 and 120 points per
//    second (bufsize 30), as a fraction of the tick interval: the rest is the user
//    interface's.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

void Exchanges(const std::string& link) {
  if (VekInit(link.c_str(), 115200) != 3) {
    std::printf("no controllers: %s\n", VekLastError());
    return;
  }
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

void SupervisorTick(const std::string& dir, const std::string& link, int pfreq) {
  std::ofstream(dir + "/tando.ini") << ReadAll(TANDO_MACHINE_DIR "/tando.ini") << "\npfreq: " << pfreq
                                    << "\ncomport: " << link << "\n";
  std::ofstream(dir + "/tando.tll") << ReadAll(TANDO_MACHINE_DIR "/tando.tll");
  QuietView view;
  Console console(&view, dir);
  console.OKButtonClick();
  console.StartupTimerTimer();
  if (!console.controls().PathTimer.enabled) {
    std::printf("%3d points/s: start-up failed (%s)\n", pfreq, VekLastError());
    return;
  }
  console.AllOnButtonClick();
  console.PathTimerTimer();  // the supervisor enables the controls
  const double interval = console.controls().PathTimer.intervalMs / 1000.0;
  // 2 in at 1 in/s, away from where the last run left X.
  console.SetImmediateEditText(pfreq == 60 ? "G01 X0 F60" : "G01 X2 F60");
  console.ExecuteButtonClick();
  std::vector<double> busy;
  bool streamed = false;
  auto next = Clock::now();
  for (int tick = 0; tick < 200; ++tick) {
    const int state = console.session().run.motionState;
    const auto start = Clock::now();
    console.PathTimerTimer();
    const double took = Since(start);
    if (state == 1) {
      busy.push_back(took);
      streamed = true;
    } else if (streamed && state == 0) {
      break;
    }
    next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
    std::this_thread::sleep_until(next);
  }
  console.FormClose();
  if (busy.empty()) {
    std::printf("%3d points/s: no streaming tick seen\n", pfreq);
    return;
  }
  double sum = 0, worst = 0;
  for (double b : busy) sum += b, worst = std::max(worst, b);
  const double mean = sum / busy.size();
  std::printf("%3d points/s: tick %3.0f ms, bus time mean %5.1f ms (%4.1f%%), worst %5.1f ms (%4.1f%%), %zu ticks\n",
              pfreq, interval * 1000, mean * 1000, 100 * mean / interval, worst * 1000, 100 * worst / interval,
              busy.size());
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ErrorPrinting(0);
  char pattern[] = "/tmp/bench-serial-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  {
    EmuProcess emu;
    if (!emu.Start(dir)) {
      std::printf("vekbus-emu did not start\n");
      return 1;
    }
    Exchanges(emu.link());
    for (int pfreq : {30, 60, 120}) SupervisorTick(dir, emu.link(), pfreq);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
