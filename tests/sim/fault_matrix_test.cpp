// The fault matrix: tando-sim --port against vekbus-emu over a pseudo-terminal, on the wall
// clock, one fault landing in one phase of a console's session per row. Phases: start-up
// (the configuration; the discovery for a stalled console), homing (Z's search), a rapid,
// a path, a Feed Hold at rest, and the console idle with the servos on at an M00 stop, the
// operator pressing Start 3 s later. Faults: the emulator killed (SIGKILL) or unplugged,
// the emulator stopped for 3 s (SIGSTOP: hanging controllers), heavy loss (30 % of the
// frames lost each way from then on), the console stalled for 5 s, lost group starts; and
// a mildly lossy line (2 % lost, 2 % damaged) through a whole session.
//
// Every row checks that
//  - the operator saw exactly one message, the true one: the expected text, or the clean
//    line's report (the same run on the simulated machine) where nothing was lost. A
//    communication stop on a lossy line must follow a request whose every try went
//    unanswered; a watchdog message, a controller that reported its watchdog stop;
//  - the session ended within the documented time of the fault (docs/protocol.md, "How
//    soon a failure shows") and some room for a loaded machine;
//  - no controller call followed the network's shutdown (tando-sim would say so);
//  - no move began from a place the last one did not reach: no path point lay farther from
//    the one before it (the first, from where the axis stood) than the fastest programmed
//    feed covers between two points, no block after an interrupted one ran, and the axes
//    stand where the console last saw them.
//
// Each row is a test of its own, so that ctest -j runs them side by side; a row takes
// from one to about fifteen seconds, most of it waiting on the wall clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/emu_log.h"
#include "tests/sim/segment_distance.h"
#include "tests/vekbus/emu_process.h"

namespace {

// The machine: 2000 counts per inch, X and Y at 2 in/s, Z at 0.5 in/s (Z's home search,
// at 21/80 of that, takes 3.8 s), 30 points per second and 30 buffered: the supervisor
// ticks every 333 ms.
constexpr const char* kMachine =
    "xaxis: 1 yaxis: 2 zaxis: 3 bufsize: 30 pfreq: 30\n"
    "xscale: 2000 yscale: 2000 zscale: 2000 xaccel: 10 yaccel: 10 zaccel: 10\n"
    "xmaxvel: 2 ymaxvel: 2 zmaxvel: 0.5\n"
    "xmin: -0.5 ymin: -0.5 zmin: -2 xmax: 3 ymax: 3 zmax: 0.5\n"
    "xkp: 100 xkd: 1000 xki: 0 xil: 0 xol: 255 xcl: 0 xel: 4000 xsr: 1 xdc: 0\n"
    "ykp: 100 ykd: 1000 yki: 0 yil: 0 yol: 255 ycl: 0 yel: 4000 ysr: 1 ydc: 0\n"
    "zkp: 100 zkd: 1000 zki: 0 zil: 0 zol: 255 zcl: 0 zel: 4000 zsr: 1 zdc: 0\n"
    "xpadv: 0 xpoff: 0 ypadv: 0 ypoff: 0 zpadv: 0 zpoff: 0 maxang: 3\n"
    "xiotype: 24 yiotype: 24 ziotype: 24 comport: SIM\n";
constexpr double kScale = 2000;
constexpr double kInterval = 0.333;  // the supervisor's
constexpr double kSilence = 0.25;    // a controller that stays silent this long is given up
// A path point lies at most the fastest feed of the programs below (F60) over one point's
// time from the one before it; a path begun elsewhere lies hundreds of counts away.
constexpr double kLargestStep = 60.0 / 60 * kScale / 30 * 1.05 + 2;
// Room on the documented times for a loaded machine; and the time after which a session
// that has not ended has hung.
constexpr double kSlack = 1.5;
constexpr double kHung = 90;

double Monotonic() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// ---- The phases ----------------------------------------------------------------------

// A program and tando-sim's options for it; the request that opens the phase on the line
// (vekbus-emu --faults-from) and the seconds after it at which a fault lands there.
struct Phase {
  const char* name;
  const char* program;
  const char* options;
  const char* opens;
  double into;
  int line;          // the program line under way then; 0: before Start
  double showsAfter; // a device gone is noticed this long after the fault at most: at
                     // once before Start (start-up and homing wait on every reply), at
                     // the next supervisor tick in the run
};

constexpr const char* kShort = "G00 X0.5 Y0.5\nG01 X1 F60\n";
const Phase kStartUp{"StartUp", kShort, "--no-home", "6", 0, 0, 0};  // the first ServoSetGain
const Phase kHoming{"Homing", kShort, "", "9", 1.0, 0, 0};           // 1 s into Z's search
// Z's rapid (the sixth ServoLoadTraj, after the three accelerations and X's and Y's) lasts 3 s.
const Phase kRapid{"Rapid", "G00 Z-1.5\nG01 X0.5 F30\n", "--no-home", "8:6", 0.5, 1, kInterval};
// 2.6 s of path from the first group start.
const Phase kPath{"Path", "G01 X2.5 F60\nG01 Y1\n", "--no-home", "13", 1.0, 1, kInterval};
// Feed Hold at the tick after 0.5 s; the buffered points run out and the axes rest by
// about 1.8 s; Resume at the tick after 3.5 s.
const Phase kHold{"Hold", "G01 X2.5 F60\n", "--no-home --hold 0.5,3", "13", 2.5, 1, kInterval};
// The rapid ends in the second tick, M00 stops the program, Start is enabled at about 1 s
// and pressed 3 s later.
const Phase kIdle{"Idle", "G00 X0.5 Y0.5\nM00\nG01 X1 F60\n", "--no-home --operator-wait 3", "8:4", 2.0, 2,
                  kInterval};

// ---- The rows ------------------------------------------------------------------------

enum class Expect {
  Clean,        // the simulated machine's report of the same run
  Comm,         // the run stopped with "VEK Communications Error!" on the phase's line; exit 3
  SetupComm,    // no run: "start-up failed: VEK Communications Error!"; exit 3
  Motion,       // the run stopped where the axes stood, with `message`; exit 1
  SetupMotion,  // homing failed with `message`; exit 2
  CleanOrComm,  // a lossy line survived (Clean), or was given up after an unanswered request
};

struct Row {
  std::string name;
  const char* program;
  std::string options;           // tando-sim's, besides --json and --port
  std::vector<std::string> emu;  // vekbus-emu's, besides --link, --ini and --trace
  Expect expect;
  int line = 0;                  // Comm, Motion: the line of the one message
  double within = -1;            // seconds from the fault to the session's end; < 0: no bound
  const char* message = nullptr; // Motion, SetupMotion
  int shortAxis = -1;            // Motion: this axis stopped short of `shortOf` (its block's end)
  double shortOf = 0;
  double emuStopFor = 0;         // vekbus-emu --stop-after: continued this much later, or once
                                 // the session has ended (it gave up long before)
  double consoleStopAt = -1;     // tando-sim stopped (SIGSTOP) this long after the faults'
  double consoleStopFor = 0;     // clock starts, for this long
  double stallEnds = -1;         // --stall: the message comes within `within` of its end
  int startsLost = 0;            // group starts the emulator lost
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::string Seconds(double s) {
  std::ostringstream out;
  out << s;
  return out.str();
}

std::vector<std::string> Opening(const Phase& p, std::vector<std::string> fault) {
  fault.insert(fault.begin(), {"--faults-from", p.opens});
  return fault;
}

Row Killed(const Phase& p) {
  return {std::string(p.name) + "_Killed", p.program, p.options, Opening(p, {"--kill-after", Seconds(p.into)}),
          p.line ? Expect::Comm : Expect::SetupComm, p.line, p.showsAfter + kSlack};
}

Row Unplugged(const Phase& p) {
  return {std::string(p.name) + "_Unplugged", p.program, p.options, Opening(p, {"--unplug-after", Seconds(p.into)}),
          p.line ? Expect::Comm : Expect::SetupComm, p.line, p.showsAfter + kSlack};
}

// The controllers hang for 3 s: silent for the silence time, the line is given up.
Row EmulatorStopped(const Phase& p) {
  Row row{std::string(p.name) + "_EmulatorStopped3s", p.program, p.options,
          Opening(p, {"--stop-after", Seconds(p.into)}), p.line ? Expect::Comm : Expect::SetupComm, p.line,
          p.showsAfter + kSilence + kSlack};
  row.emuStopFor = 3;
  return row;
}

Row HeavyLoss(const Phase& p, int seed) {
  return {std::string(p.name) + "_HeavyLoss", p.program, p.options,
          Opening(p, {"--loss-after", Seconds(p.into), "--drop", "0.3", "--seed", std::to_string(seed)}),
          Expect::CleanOrComm};
}

// The console misses its ticks for 5 s from `at` seconds after Start; a stop shows at its
// first tick after that, with `axis` short of `end`.
Row ConsoleStalled(const Phase& p, double at, Expect expect, const char* message = nullptr, int axis = -1,
                   double end = 0) {
  Row row{std::string(p.name) + "_ConsoleStalled5s", p.program,
          std::string(p.options) + " --stall " + Seconds(at) + ",5", {}, expect, p.line, kInterval + kSlack, message,
          axis, end};
  row.stallEnds = at + 5;
  return row;
}

// Before Start tando-sim runs through without ticks of its own: the test stops the process.
Row ConsoleStopped(const Phase& p, const char* opens, double at, Expect expect, const char* message = nullptr) {
  Row row{std::string(p.name) + "_ConsoleStalled5s", p.program, p.options, {"--faults-from", opens}, expect, 0,
          kSlack, message};
  row.consoleStopAt = at;
  row.consoleStopFor = 5;
  return row;
}

constexpr const char* kWatchdogZ = "Watchdog stop on Z (the controller heard no command in time): motion stopped";
constexpr const char* kRanOut = "Path points ran out on X, Y, Z before the end of the path: motion stopped";
constexpr const char* kMild[] = {"--drop", "0.02", "--corrupt", "0.02"};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  int seed = 1;
  for (const Phase* p : {&kStartUp, &kHoming, &kRapid, &kPath, &kHold, &kIdle}) {
    rows.push_back(Killed(*p));
    rows.push_back(Unplugged(*p));
    rows.push_back(EmulatorStopped(*p));
    rows.push_back(HeavyLoss(*p, seed++));
  }
  // Nothing moves in discovery (5 addresses asked in vain, 0.33 s from the first NoOp to
  // address 4): the stalled console goes on where it stopped.
  rows.push_back(ConsoleStopped(kStartUp, "1:4", 0, Expect::Clean));
  // Z's search runs on alone: its watchdog stops it 2 s later, short of its switch.
  rows.push_back(ConsoleStopped(kHoming, "9", 0.3, Expect::SetupMotion, kWatchdogZ));
  // Z's rapid, unfed from the tick at 0.33 s, is stopped by its watchdog at about 2.3 s.
  rows.push_back(ConsoleStalled(kRapid, 0.3, Expect::Motion, kWatchdogZ, 2, -1.5));
  // The path's buffers (1 s of points) run dry at about 2 s, short of its end at 2.6 s.
  rows.push_back(ConsoleStalled(kPath, 1.0, Expect::Motion, kRanOut, 0, 2.5));
  // Held at rest, or idle: nothing moves, and the session goes on once the console does.
  rows.push_back(ConsoleStalled(kHold, 2.5, Expect::Clean));
  rows.push_back(ConsoleStalled(kIdle, 1.5, Expect::Clean));
  // Group starts, answered by nobody: the first one of the path, or the one after Resume
  // (the held path's buffers ran dry at rest), lost on the line; confirmed and sent again.
  Row lost{"Path_LostGroupStart", kPath.program, kPath.options, {"--lose-starts", "1"}, Expect::Clean};
  lost.startsLost = 1;
  rows.push_back(lost);
  lost = {"Hold_LostGroupStart", kHold.program, kHold.options, {"--faults-from", "13:2", "--lose-starts", "1"},
          Expect::Clean};
  lost.startsLost = 1;
  rows.push_back(lost);
  // Five starts lost: the path cannot be confirmed, the line is given up at once.
  lost = {"Path_AllGroupStartsLost", kPath.program, kPath.options, {"--lose-starts", "5"}, Expect::Comm, 1};
  lost.startsLost = 5;
  rows.push_back(lost);
  // A whole session on a mildly lossy line: start-up, homing (or a path held a while
  // instead), a rapid, a path, an idle M00 stop, another path and a rapid.
  constexpr const char* kSession = "G00 X0.5 Y0.5 Z-0.2\nG01 X2.5 F60\nM00\nG01 Y1.5\nG00 Z0\n";
  std::vector<std::string> mild(std::begin(kMild), std::end(kMild));
  mild.insert(mild.end(), {"--seed", "3"});
  rows.push_back({"Session_MildLossHomed", kSession, "--operator-wait 1", mild, Expect::Clean});
  mild.back() = "4";
  rows.push_back({"Session_MildLoss", kSession, "--no-home --hold 1.5,2 --operator-wait 1", mild, Expect::Clean});
  return rows;
}

// ---- A session -----------------------------------------------------------------------

using emu_log::EmuAnnouncements;
using emu_log::EmuLog;

// Every path point sent lies on a feed move the program asks for (--path: program
// coordinates, the machine's here, with the origin at 0 and no tool length): a path sent
// from where the machine stood instead of where the last block ended cuts elsewhere.
// Returns how many points were looked at.
size_t ExpectPathPointsOnTheProgram(const QJsonObject& json, const std::string& log) {
  std::vector<std::vector<double>> feeds;  // polylines
  for (const QJsonValue& piece : json["path"].toArray()) {
    const QJsonArray a = piece.toArray();
    if (a.size() < 8 || a[1].toInt() != 0) continue;
    std::vector<double> line;
    for (qsizetype i = 2; i < a.size(); ++i) line.push_back(a[i].toDouble());
    feeds.push_back(line);
  }
  int off = 0;
  const std::vector<std::array<int32_t, 3>> sent = emu_log::PathPointsSent(log);
  for (const auto& counts : sent) {
    const std::array<double, 3> p{counts[0] / kScale, counts[1] / kScale, counts[2] / kScale};
    double nearest = 1e9;
    for (const std::vector<double>& line : feeds) {
      for (size_t i = 0; i + 5 < line.size(); i += 3) nearest = std::min(nearest, DistanceToSegment(p, &line[i], &line[i + 3]));
    }
    if (nearest > 2 / kScale && off++ < 3) {
      ADD_FAILURE() << "a path point off the program: (" << p[0] << ", " << p[1] << ", " << p[2] << "), " << nearest
                    << " from the nearest feed move";
    }
  }
  return sent.size();
}

struct Outcome {
  int exitCode = -1;
  std::string out, err;
  QJsonObject json;
  double ended = 0;           // monotonic, seconds
  double consoleResumed = -1; // when the stopped console was continued
};

std::string ReadFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

class FaultMatrix : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    Write("tando.ini", kMachine);
    std::string tools;
    for (int t = 1; t <= 20; ++t) tools += "T" + std::to_string(t) + ": 0\n";
    Write("tando.tll", tools);
    Write("program.nc", GetParam().program);
  }

  // A failing row keeps its folder: the emulator's trace, tando-sim's report and messages.
  void TearDown() override {
    if (!HasFailure()) return;
    dir_.setAutoRemove(false);
    std::printf("kept %s\n", dir_.path().toLocal8Bit().constData());
  }

  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

  void Write(const char* name, const std::string& text) const {
    QFile file(dir_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
  }

  // tando-sim --json with the options, in the folder; stopped and continued as the row
  // says, while `emu` (if any) is continued once it has stopped itself.
  Outcome Run(const std::string& options, EmuProcess* emu) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.path().toLocal8Bit().constData()) != 0) _exit(127);
      const int out = open("out.json", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      execl("/bin/sh", "sh", "-c", (std::string("exec '" TANDO_SIM_PATH "' --json ") + options + " program.nc").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    const Row& row = GetParam();
    const double started = Monotonic();
    Outcome o;
    double consoleStopped = -1, emuContinued = -1;
    EmuAnnouncements said(Path("emu.log"));
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      const double now = Monotonic();
      if (now - started > kHung) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the session did not end within " << kHung << " s";
        break;
      }
      if (emu && row.consoleStopAt >= 0 && consoleStopped < 0 && said.At("faults from") >= 0 &&
          now >= said.At("faults from") + row.consoleStopAt) {
        kill(pid, SIGSTOP);
        consoleStopped = now;
      }
      if (consoleStopped >= 0 && o.consoleResumed < 0 && now >= consoleStopped + row.consoleStopFor) {
        kill(pid, SIGCONT);
        o.consoleResumed = now;
      }
      if (emu && row.emuStopFor > 0 && emuContinued < 0 && said.At("stopped") >= 0 &&
          now >= said.At("stopped") + row.emuStopFor) {
        emu->Signal(SIGCONT);
        emuContinued = now;
      }
      Sleep(0.002);
    }
    o.ended = Monotonic();
    if (row.emuStopFor > 0 && emuContinued < 0 && emu) emu->Signal(SIGCONT);  // the console ended first
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = ReadFile(Path("out.json"));
    o.err = ReadFile(Path("err.txt"));
    o.json = QJsonDocument::fromJson(QByteArray::fromStdString(o.out)).object();
    return o;
  }

  QTemporaryDir dir_;
};

// A report's value as JSON text, for comparing and for the failure's message.
std::string Text(const QJsonValue& v) {
  return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

// The report of a session that lost nothing: as on the simulated machine.
void ExpectClean(const Outcome& port, const Outcome& sim) {
  EXPECT_EQ(port.exitCode, sim.exitCode);
  for (const char* key : {"result", "line", "blocks", "paths", "segments", "rapids", "underruns"}) {
    EXPECT_EQ(Text(port.json[key]), Text(sim.json[key])) << key;
  }
  const QJsonArray simMessages = sim.json["messages"].toArray(), portMessages = port.json["messages"].toArray();
  ASSERT_EQ(portMessages.size(), simMessages.size()) << "on the simulated machine: " << sim.out;
  for (qsizetype i = 0; i < simMessages.size(); ++i) {
    EXPECT_EQ(Text(portMessages[i]["text"]), Text(simMessages[i]["text"]));
    EXPECT_EQ(Text(portMessages[i]["line"]), Text(simMessages[i]["line"]));
  }
  EXPECT_EQ(Text(port.json["final"]["machine"]), Text(sim.json["final"]["machine"]));
}

// The one message of a run that began: its text and line.
void ExpectOneMessage(const Outcome& o, const char* text, int line) {
  const QJsonArray messages = o.json["messages"].toArray();
  ASSERT_EQ(messages.size(), 1) << o.out;
  EXPECT_EQ(messages[0]["text"].toString().toStdString(), text);
  EXPECT_EQ(messages[0]["line"].toInt(), line) << o.out;
  EXPECT_EQ(o.json["line"].toInt(), line) << o.out;
}

// A run stopped on `line`: no later block ran, and the axes stand where the console saw
// them stop.
void ExpectStoppedThere(const Outcome& o, const EmuLog& emu, int line) {
  EXPECT_LE(o.json["blocks"].toInt(), line) << "a block after the interrupted one ran: " << o.out;
  const std::vector<long> at = emu.Positions();
  ASSERT_EQ(at.size(), 3u) << emu.text.substr(emu.text.size() > 400 ? emu.text.size() - 400 : 0);
  const QJsonArray seen = o.json["final"]["machine"].toArray();
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(at[axis] / kScale, seen[axis].toDouble(), 1.5 / kScale) << "XYZ"[axis] << " moved on";
  }
}

TEST_P(FaultMatrix, Row) {
  const Row& row = GetParam();
  EmuProcess emu;
  std::vector<std::string> emuOptions{"--ini", Path("tando.ini"), "--trace"};
  emuOptions.insert(emuOptions.end(), row.emu.begin(), row.emu.end());
  ASSERT_TRUE(emu.Start(dir_.path().toStdString(), emuOptions));
  const Outcome o = Run(row.options + " --path --port " + emu.link(), &emu);
  emu.Stop();
  const EmuLog log{emu.Log()};
  SCOPED_TRACE("tando-sim: " + o.out + o.err);

  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << "one JSON object";
  EXPECT_EQ(o.err.find("after the network was shut down"), std::string::npos);
  if (log.Reported()) {
    EXPECT_LE(log.Count("largest path step"), kLargestStep) << "a path began away from where its axes stood";
  }
  const size_t pointsSeen = o.json.contains("path") ? ExpectPathPointsOnTheProgram(o.json, log.text) : 0;
  if (row.startsLost > 0) {
    EXPECT_EQ(log.Count("starts lost"), row.startsLost);
  }
  if (row.consoleStopAt >= 0) {
    EXPECT_GE(o.consoleResumed, 0) << "the console was never stopped";
  }

  Expect expect = row.expect;
  if (expect == Expect::CleanOrComm) {
    const std::string result = o.json["result"].toString().toStdString();
    if (result == "comm") {
      emu_log::ExpectLastRequestUnanswered(log.text);
      expect = o.json.contains("reason") ? Expect::SetupComm : Expect::Comm;
    } else {
      expect = Expect::Clean;
    }
    std::printf("%s: %s\n", row.name.c_str(), result == "comm" ? "given up" : "survived");
  }
  const std::string reason = o.json["reason"].toString().toStdString();
  switch (expect) {
    case Expect::Clean: {
      const Outcome sim = Run(row.options, nullptr);  // the simulated machine, in virtual time
      ASSERT_EQ(sim.exitCode, 0) << sim.out << sim.err;
      ExpectClean(o, sim);
      // Every point the controllers took was looked at, on each of the three axes.
      EXPECT_EQ(3 * static_cast<long>(pointsSeen), log.Count("points accepted"));
      break;
    }
    case Expect::Comm:
      EXPECT_EQ(o.exitCode, 3);
      EXPECT_EQ(o.json["result"].toString(), "comm");
      if (row.line) {
        ExpectOneMessage(o, "VEK Communications Error!", row.line);
      } else {  // a lossy line: wherever it ended
        EXPECT_EQ(o.json["messages"].toArray().size(), 1) << o.out;
        EXPECT_EQ(o.json["messages"][0]["text"].toString(), "VEK Communications Error!");
      }
      break;
    case Expect::SetupComm:
      EXPECT_EQ(o.exitCode, 3);
      EXPECT_EQ(o.json["result"].toString(), "comm");
      EXPECT_EQ(reason, "start-up failed: VEK Communications Error!");
      break;
    case Expect::Motion:
      EXPECT_EQ(o.exitCode, 1);
      EXPECT_EQ(o.json["result"].toString(), "motion");
      ExpectOneMessage(o, row.message, row.line);
      ExpectStoppedThere(o, log, row.line);
      EXPECT_GT(std::fabs(o.json["final"]["machine"][row.shortAxis].toDouble() - row.shortOf), 0.01)
          << "XYZ"[row.shortAxis] << " stopped short of its block's end";
      if (row.message == kWatchdogZ) emu_log::ExpectWatchdogReported(log.text, 3);
      break;
    case Expect::SetupMotion:
      EXPECT_EQ(o.exitCode, 2);
      EXPECT_EQ(o.json["result"].toString(), "error");
      EXPECT_EQ(reason, std::string("start-up failed: ") + row.message);
      if (row.message == kWatchdogZ) emu_log::ExpectWatchdogReported(log.text, 3);
      break;
    case Expect::CleanOrComm:
      break;
  }

  // In time: from the fault (the line lost, the controllers stopped, the console going on
  // after its stall) to the end of the session, or to the message after a --stall.
  if (row.within < 0 || expect == Expect::Clean) return;
  if (row.stallEnds >= 0) {
    ASSERT_FALSE(o.json["messages"].toArray().isEmpty());
    const double after = o.json["messages"][0]["time_s"].toDouble() - row.stallEnds;
    std::printf("%s: the message %.3f s after the stall\n", row.name.c_str(), after);
    EXPECT_LE(after, row.within);
    return;
  }
  const double fault = row.consoleStopAt >= 0 ? o.consoleResumed : log.FaultAt();
  if (fault < 0) return;  // Path_AllGroupStartsLost: the starts were lost from the first
  const double took = o.ended - fault;
  std::printf("%s: ended %.3f s after the fault\n", row.name.c_str(), took);
  EXPECT_LE(took, row.within);
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
