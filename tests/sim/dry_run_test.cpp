// tando-sim run as a process on small programs, its JSON checked against values worked
// out by hand for the machine below.
//
// The machine: scales 2000 counts/in, accelerations 10 in/s^2, maximum velocities X, Y 2
// and Z 1 in/s, bufsize 30 and pfreq 30, so the supervisor ticks every T = 333 ms. Run
// without homing, it starts at machine (0, 0, 0). Timing rules used below:
//  - a rapid of 1 in on X and Y takes 1/2 + 2/10 = 0.7 s: its end is seen 3 ticks later;
//  - a 1 in line at F60 (1 in/s, reached in 0.1 s) is started by the block's tick, streamed
//    from the next one and lasts about 1.1 s: the next block runs 5 ticks after it;
//  - a stop for the operator: the next tick enables Start, the one after runs the next
//    block (2 ticks);
//  - G04 P1 is 1000 / 333 = 3 ticks.
// Each tick's own exchanges add a few milliseconds.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <sys/wait.h>

#include <chrono>

#include "tests/sim/large_program.h"
#include "tests/vekbus/emu_process.h"

namespace {

constexpr double kTick = 0.333;
constexpr double kTickSlack = 0.02;  // the exchanges within one tick

std::string MachineConfig(const char* port) {
  return std::string(
             "xaxis: 1 yaxis: 2 zaxis: 3 bufsize: 30 pfreq: 30\n"
             "xscale: 2000 yscale: 2000 zscale: 2000 xaccel: 10 yaccel: 10 zaccel: 10\n"
             "xmaxvel: 2 ymaxvel: 2 zmaxvel: 1\n"
             "xmin: -0.5 ymin: -0.5 zmin: -4 xmax: 12 ymax: 9 zmax: 0.5\n"
             "xkp: 100 xkd: 1000 xki: 0 xil: 0 xol: 255 xcl: 0 xel: 4000 xsr: 1 xdc: 0\n"
             "ykp: 100 ykd: 1000 yki: 0 yil: 0 yol: 255 ycl: 0 yel: 4000 ysr: 1 ydc: 0\n"
             "zkp: 100 zkd: 1000 zki: 0 zil: 0 zol: 255 zcl: 0 zel: 4000 zsr: 1 zdc: 0\n"
             "xpadv: 0 xpoff: 0 ypadv: 0 ypoff: 0 zpadv: 0 zpoff: 0 maxang: 3\n"
             "xiotype: 24 yiotype: 24 ziotype: 24 comport: ") +
         port + "\n";
}

struct Outcome {
  int exitCode = -1;
  std::string out, err;
  QJsonObject json;
};

class TandoSim : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    WriteFile("tando.ini", MachineConfig("SIM"));
    std::string tools;
    for (int t = 1; t <= 20; ++t) tools += "T" + std::to_string(t) + ": " + (t == 2 ? "1.25" : "0") + "\n";
    WriteFile("tando.tll", tools);
  }

  std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

  void WriteFile(const std::string& name, const std::string& text) const {
    QFile file(QString::fromStdString(Path(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
  }

  // Runs the tool in the fixture folder on the program text; parses standard output as
  // JSON when --json is among the options.
  Outcome Run(const std::string& program, const std::string& options) const {
    WriteFile("program.nc", program);
    return RunTool(options + " program.nc");
  }

  Outcome RunTool(const std::string& arguments) const {
    std::string command = "cd '" + dir_.path().toStdString() + "' && '" TANDO_SIM_PATH "' " +
                          arguments + " 2>stderr.txt";
    Outcome o;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return o;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) o.out.append(chunk, n);
    int status = pclose(pipe);
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile err(QString::fromStdString(Path("stderr.txt")));
    if (err.open(QIODevice::ReadOnly)) o.err = err.readAll().toStdString();
    if (arguments.find("--json") != std::string::npos) {
      o.json = QJsonDocument::fromJson(QByteArray::fromStdString(o.out)).object();
    }
    return o;
  }

  QTemporaryDir dir_;
};

void ExpectPoint(const QJsonValue& value, double x, double y, double z, double tolerance,
                 const char* what) {
  QJsonArray p = value.toArray();
  ASSERT_EQ(p.size(), 3) << what;
  EXPECT_NEAR(p[0].toDouble(), x, tolerance) << what << " X";
  EXPECT_NEAR(p[1].toDouble(), y, tolerance) << what << " Y";
  EXPECT_NEAR(p[2].toDouble(), z, tolerance) << what << " Z";
}

void ExpectCounts(const QJsonObject& j, int blocks, int paths, int segments, int rapids) {
  EXPECT_EQ(j["blocks"].toInt(), blocks);
  EXPECT_EQ(j["paths"].toInt(), paths);
  EXPECT_EQ(j["segments"].toInt(), segments);
  EXPECT_EQ(j["rapids"].toInt(), rapids);
}

struct Message {
  double time;
  int line;
  const char* text;
};

void ExpectMessages(const QJsonObject& j, std::initializer_list<Message> expected) {
  QJsonArray messages = j["messages"].toArray();
  ASSERT_EQ(messages.size(), static_cast<qsizetype>(expected.size()));
  int i = 0;
  for (const Message& m : expected) {
    QJsonObject got = messages[i++].toObject();
    EXPECT_EQ(got["text"].toString().toStdString(), m.text);
    EXPECT_EQ(got["line"].toInt(), m.line) << m.text;
    EXPECT_NEAR(got["time_s"].toDouble(), m.time, kTickSlack) << m.text;
  }
}

// PNG: signature, then the IHDR chunk with width and height, big-endian.
bool PngSize(const std::string& path, int& width, int& height) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray head = file.read(24);
  if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n")) return false;
  auto be32 = [&](int at) {
    const auto* b = reinterpret_cast<const unsigned char*>(head.constData() + at);
    return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  };
  width = be32(16);
  height = be32(20);
  return true;
}

constexpr const char* kSquare =
    "(square of 1 inch, one path per side)\n"
    "G00 X1 Y1 Z0\n"
    "G01 X2 F60\n"
    "G01 Y2\n"
    "G01 X1\n"
    "G01 Y1\n";

TEST_F(TandoSim, SquareOfLinesRunsSideBySide) {
  Outcome o = Run(kSquare, "--no-home --json --plot square.png --trace square.csv");
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const QJsonObject& j = o.json;
  EXPECT_EQ(j["result"].toString(), "completed");
  EXPECT_EQ(j["line"].toInt(), 6);
  ExpectCounts(j, 6, 4, 4, 1);
  // The rapid's 3 ticks, then 5 per side; the last side's end is seen on tick 23.
  EXPECT_NEAR(j["time_s"].toDouble(), 23 * kTick, kTickSlack);
  ExpectPoint(j["extents"]["min"], 0, 0, 0, 1e-9, "extents min");
  ExpectPoint(j["extents"]["max"], 2, 2, 0, 1e-9, "extents max");
  ExpectPoint(j["final"]["machine"], 1, 1, 0, 1e-9, "final machine");
  ExpectPoint(j["final"]["program"], 1, 1, 0, 1e-9, "final program");
  EXPECT_TRUE(j["limits_ok"].toBool());
  EXPECT_EQ(j["underruns"].toInt(), 0);
  EXPECT_TRUE(j["messages"].toArray().isEmpty());

  int width = 0, height = 0;
  ASSERT_TRUE(PngSize(Path("square.png"), width, height));
  EXPECT_EQ(width, 1400);
  EXPECT_EQ(height, 620);

  // One row per tick, ticks 0 to 23, the last at the motion's end.
  QFile trace(QString::fromStdString(Path("square.csv")));
  ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
  QList<QByteArray> rows = trace.readAll().trimmed().split('\n');
  ASSERT_EQ(rows.size(), 1 + 24);
  EXPECT_EQ(rows[0], "time_s,x,y,z,motion_state,current_line");
  EXPECT_TRUE(rows[1].startsWith("0.000000,0.000000,0.000000,0.000000,3,3")) << rows[1].toStdString();
  EXPECT_TRUE(rows[24].startsWith("7.659000,1.000000,1.000000,0.000000,0,")) << rows[24].toStdString();
}

TEST_F(TandoSim, ContouredCircleOfArcsIsOnePath) {
  // Program zero at machine (2, 2, 0); a circle of radius 1 about it in four arcs.
  const char* program =
      "G17 G00 X1 Y0 Z0\n"
      "F60\n"
      "G02 X0 Y-1 I-1 J0\n"
      "G02 X-1 Y0 I0 J1\n"
      "G02 X0 Y1 I1 J0\n"
      "G02 X1 Y0 I0 J-1\n"
      "M30\n";
  Outcome o = Run(program, "--no-home --origin 2,2,0 --contouring --json");
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const QJsonObject& j = o.json;
  EXPECT_EQ(j["result"].toString(), "completed");
  EXPECT_EQ(j["line"].toInt(), 7);
  ExpectCounts(j, 7, 1, 4, 1);
  // Rapid of 1 in: 3 ticks. M30 starts the joined path (2 pi in at 1 in/s, about 6.38 s),
  // streamed from tick 4: it ends near 7.71 s, seen on tick 23 or 24.
  EXPECT_GE(j["time_s"].toDouble(), 23 * kTick);
  EXPECT_LE(j["time_s"].toDouble(), 24 * kTick + kTickSlack);
  ExpectPoint(j["extents"]["min"], 1, 1, 0, 0.002, "extents min");
  ExpectPoint(j["extents"]["max"], 3, 3, 0, 0.002, "extents max");
  ExpectPoint(j["final"]["machine"], 3, 2, 0, 1e-9, "final machine");
  ExpectPoint(j["final"]["program"], 1, 0, 0, 1e-9, "final program");
  EXPECT_TRUE(j["limits_ok"].toBool());
  EXPECT_EQ(j["underruns"].toInt(), 0);
}

TEST_F(TandoSim, RepeatedFeedWordsKeepAContourWhole) {
  const char* program = "G1 X1 F30\nG1 X2 F30\nG1 X3 F30\nG1 X3 Y1 F60\n";
  for (const char* mode : {"", "--check "}) {
    SCOPED_TRACE(mode);
    Outcome o = Run(program, std::string(mode) + "--no-home --contouring --json");
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const QJsonObject& j = o.json;
    ExpectCounts(j, 4, 2, 4, 0);
    ExpectPoint(j["final"]["machine"], 3, 1, 0, 1e-9, "final machine");
  }
}

TEST_F(TandoSim, ToolChangeDwellAndSpindleStopsAreAcknowledged) {
  const char* program =
      "G00 X1 Y1 Z0\n"
      "M06 T2\n"
      "G04 P1\n"
      "M03\n"
      "G01 X2 F60\n"
      "M05\n"
      "M30\n"
      "G00 X5\n";
  // The operator presses Start at once, or 0.9 s after it is enabled: 3 ticks more at each stop.
  for (int wait : {0, 3}) {
    SCOPED_TRACE(wait);
    Outcome o = Run(program, "--no-home --json" + std::string(wait ? " --operator-wait 0.9" : ""));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const QJsonObject& j = o.json;
    EXPECT_EQ(j["result"].toString(), "completed");
    EXPECT_EQ(j["line"].toInt(), 7);  // M30, not the line it rewinds to
    ExpectCounts(j, 7, 1, 1, 1);
    // Rapid 3 ticks: M06 on tick 3; Start, G04 on tick 5; 3 ticks of dwell: M03 on tick 8;
    // Start, G01 on tick 10; its path: M05 on tick 15; Start, M30 on tick 17.
    ExpectMessages(j, {{3 * kTick, 2, "Change tool to T2"},
                       {(8 + wait) * kTick, 4, "Turn on spindle"},
                       {(15 + 2 * wait) * kTick, 6, "Turn off spindle"}});
    EXPECT_NEAR(j["time_s"].toDouble(), (17 + 3 * wait) * kTick, kTickSlack);
    ExpectPoint(j["final"]["machine"], 2, 1, 0, 1e-9, "final machine");
  }
}

TEST_F(TandoSim, LeavingTheTravelLimitsStopsTheRun) {
  const char* program =
      "G00 X1 Y1 Z0\n"
      "G01 X13 F120\n"
      "G00 X0\n";
  Outcome o = Run(program, "--json");  // homed: the limits are enforced
  EXPECT_EQ(o.exitCode, 1) << o.err;
  const QJsonObject& j = o.json;
  EXPECT_EQ(j["result"].toString(), "limit");
  EXPECT_EQ(j["line"].toInt(), 2);
  ASSERT_EQ(j["messages"].toArray().size(), 1);
  EXPECT_EQ(j["messages"][0]["text"].toString(), "Programmed move exceeds the range of motion");
  EXPECT_EQ(j["messages"][0]["line"].toInt(), 2);
  EXPECT_FALSE(j["limits_ok"].toBool());
  ExpectCounts(j, 2, 1, 1, 1);
  // Seen on the first tick past xmax 12: at 2 in/s no more than 0.67 in beyond, and the
  // axes stop where they are.
  double maxX = j["extents"]["max"][0].toDouble();
  EXPECT_GT(maxX, 12.0);
  EXPECT_LT(maxX, 12.0 + 2 * kTick);
  EXPECT_NEAR(j["final"]["machine"][0].toDouble(), maxX, 0.01);
}

TEST_F(TandoSim, RefusedLinesAreReportedWithTheFilesLineNumbers) {
  const char* program =
      "G00 X1 Y1 Z0\n"
      "\n"
      "\n"
      "G01 X2 F60\n"
      "G01 X\n"
      "G01 X3 F\n"
      "G02 X4 Y1\n"
      "G01 X3\n";
  struct Mode {
    const char* options;
    int blocks;
    std::initializer_list<Message> messages;
    double finalX;
  } modes[] = {
      // A run stops on the first refused line: the rapid (3 ticks) and one side (5).
      {"--no-home --json", 2, {{8 * kTick, 5, "Syntax error"}}, 2},
      // A check reports each refused line and goes on to the end, in no time.
      {"--no-home --json --check", 3,
       {{0, 5, "Syntax error"}, {0, 6, "Syntax error"}, {0, 7, "Invalid arc data"}}, 3},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.options);
    Outcome o = Run(program, m.options);
    EXPECT_EQ(o.exitCode, 1) << o.err;
    const QJsonObject& j = o.json;
    EXPECT_EQ(j["result"].toString(), "error");
    EXPECT_EQ(j["line"].toInt(), 5);
    EXPECT_EQ(j["blocks"].toInt(), m.blocks);
    ExpectMessages(j, m.messages);
    EXPECT_NEAR(j["final"]["machine"][0].toDouble(), m.finalX, 1e-9);
  }
}

// What follows a refused line starts where the machine stands, in a check as after the
// operator's Start in a run; an arc at a depth off the count grid is no refusal. Each
// program runs and is checked on the sample machine, with contouring off and on.
TEST_F(TandoSim, RefusalsAreTheSameInARunAndInACheck) {
  struct Case {
    const char* program;
    int refusedLine;  // 0: none
    const char* message;
    double finalX;    // where the machine ends in a check, which goes on after a refusal
  } cases[] = {
      // R too small for the chord between the ends.
      {"G0 X0 Y0 Z0\nF60\nG2 X1 Y1 R0.5\nG2 X2 Y0 I1 J0\nM30\n", 3, "Invalid arc data", 2},
      // The refused line's motion mode does not carry to the coordinates after it.
      {"G0 X0 Y0 Z0\nG1 X1 F60\nG0 X1\nG1 X3 F\nX2\nM30\n", 4, "Syntax error", 1},
      {"G0 X1 Y1 Z0\nG1 Z-0.0123 F10\nG2 X1.2 Y1 I0.1 J0\nM30\n", 0, "", 1.2},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"", " --check", " --contouring", " --contouring --check"}) {
      SCOPED_TRACE(testing::Message() << c.program << mode);
      Outcome o = Run(c.program, std::string("--no-home --json --dir '" TANDO_MACHINE_DIR "'") + mode);
      EXPECT_EQ(o.exitCode, c.refusedLine ? 1 : 0) << o.err;
      const QJsonObject& j = o.json;
      if (std::strstr(mode, "--check")) {
        EXPECT_NEAR(j["final"]["machine"][0].toDouble(), c.finalX, 1e-9);
      }
      QJsonArray messages = j["messages"].toArray();
      if (c.refusedLine == 0) {
        EXPECT_TRUE(messages.isEmpty());
        continue;
      }
      EXPECT_EQ(j["result"].toString(), "error");
      EXPECT_EQ(j["line"].toInt(), c.refusedLine);
      ASSERT_EQ(messages.size(), 1);
      EXPECT_EQ(messages[0].toObject()["line"].toInt(), c.refusedLine);
      EXPECT_EQ(messages[0].toObject()["text"].toString(), c.message);
    }
  }
}

// An arc refused because the move before it was refused (valid from that move's end) is
// listed as following the first refusal of the chain; a move that runs ends the chain.
TEST_F(TandoSim, RefusalsThatFollowFromAnotherAreListedUnderIt) {
  const char* program =
      "G0 X0 Y0 Z0\n"
      "F60\n"
      "\n"
      "G2 X1 Y1 I0.5 J0.6\n"  // 4: its end is not on the circle
      "G2 X2 Y0 I0 J-1\n"     // 5: valid from (1, 1)
      "G3 X3 Y1 I1 J0\n"      // 6: valid from (2, 0)
      "G1 X0 Y0\n"
      "G2 X1 Y1 I5 J5\n"      // 8: wrong in itself
      "M30\n";
  Outcome o = Run(program, "--no-home --check --json");
  EXPECT_EQ(o.exitCode, 1) << o.err;
  EXPECT_EQ(o.json["line"].toInt(), 4);
  const QJsonArray messages = o.json["messages"].toArray();
  const int lines[] = {4, 5, 6, 8}, follows[] = {0, 4, 4, 0};
  ASSERT_EQ(messages.size(), 4);
  for (int i = 0; i < 4; ++i) {
    const QJsonObject m = messages[i].toObject();
    EXPECT_EQ(m["line"].toInt(), lines[i]);
    EXPECT_EQ(m["text"].toString(), "Invalid arc data");
    EXPECT_EQ(m.contains("follows"), follows[i] != 0) << lines[i];
    EXPECT_EQ(m["follows"].toInt(), follows[i]) << lines[i];
  }
  const std::string summary = Run(program, "--no-home --check").out;
  EXPECT_NE(summary.find("line 6: Invalid arc data (follows line 4)\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("line 8: Invalid arc data\n"), std::string::npos) << summary;
}

// A line refused for a construct it holds still names where it meant to go: an arc valid
// from there follows it. The refused word may stand before or after the move's words.
TEST_F(TandoSim, ArcsFollowFromLinesRefusedForAConstruct) {
  const struct {
    const char* refused;
    const char* message;
  } cases[] = {
      {"G41 D1 G1 X1 Y1", R"(Not supported here: "G41" (cutter compensation))"},
      {"G1 X1 Y1 A5", R"(Not supported here: "A5" (there is no A axis))"},
      {"G55 X1 Y1", R"(Not supported here: "G55" (the console has one work offset: G54, its origin))"},
      {"X1 Y1 M98 P100", R"(Not supported here: "M98" (subprograms, loops and conditions))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    const std::string program = std::string("G0 X0 Y0 Z0\nG1 X0.5 F60\n") + c.refused +
                                "\nG2 X2 Y0 I0 J-1\nG1 X0 Y0\n" + c.refused + " Z[1]\nG2 X2 Y0 I0 J-1\nM30\n";
    Outcome o = Run(program, "--no-home --check --json");
    const QJsonArray messages = o.json["messages"].toArray();
    ASSERT_EQ(messages.size(), 4) << o.out;
    EXPECT_EQ(messages[0]["text"].toString().toStdString(), c.message);
    EXPECT_EQ(messages[1]["follows"].toInt(), 3);
    // An expression hides where the line meant to go: the arc is a problem of its own.
    EXPECT_EQ(messages[2]["line"].toInt(), 6);
    EXPECT_EQ(messages[2]["text"].toString().toStdString(), c.message);
    EXPECT_FALSE(messages[3].toObject().contains("follows"));
  }
}

// A fillet of 0.07 mm as CAM output writes it, on a machine of 78.74 counts per mm: under the
// planner's shortest length (40 counts), it runs as chords; a radius-form half circle after
// it is drawn about the centre R gives.
TEST_F(TandoSim, SmallFilletRunsOnAMillimetreMachine) {
  std::string machine = MachineConfig("SIM");
  for (const char* axis : {"xscale: 2000", "yscale: 2000", "zscale: 2000"}) {
    machine.replace(machine.find(axis), std::strlen(axis), std::string(axis, 8) + "78.74");
  }
  machine.replace(machine.find("xmax: 12 ymax: 9"), 16, "xmax: 50 ymax: 50");
  WriteFile("tando.ini", machine);
  const char* program =
      "G0 X12.17082 Y22.25926 Z0\n"
      "F300\n"
      "G2 X12.25488 Y22.2041 I0.01445 J-0.06961\n"
      "G3 X14.25488 Y22.2041 R1\n"
      "M30\n";
  for (const char* mode : {"", " --check", " --contouring"}) {
    SCOPED_TRACE(mode);
    Outcome o = Run(program, std::string("--no-home --json --path") + mode);
    ASSERT_EQ(o.exitCode, 0) << o.err << o.out;
    EXPECT_TRUE(o.json["messages"].toArray().isEmpty());
    const QJsonObject& j = o.json;
    ExpectPoint(j["final"]["machine"], 14.25488, 22.2041, 0, 1 / 78.74, "final machine");
    const QJsonArray half = j["path"].toArray()[2].toArray();
    ASSERT_EQ(half[0].toInt(), 4);
    ASSERT_EQ((half.size() - 2) / 3, 1 + 36);
    for (qsizetype i = 2; i < half.size(); i += 3) {
      EXPECT_NEAR(std::hypot(half[i].toDouble() - 13.25488, half[i + 1].toDouble() - 22.2041), 1, 1e-4);
      EXPECT_LE(half[i + 1].toDouble(), 22.2041 + 1e-4);  // counter-clockwise: the lower half
    }
  }
}

TEST_F(TandoSim, CheckOfAGoodProgramTakesNoTime) {
  Outcome o = Run(kSquare, "--no-home --check --json");
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const QJsonObject& j = o.json;
  EXPECT_EQ(j["result"].toString(), "checked");
  EXPECT_EQ(j["line"].toInt(), 6);
  ExpectCounts(j, 6, 4, 4, 1);
  EXPECT_EQ(j["time_s"].toDouble(), 0.0);
  EXPECT_TRUE(j["limits_ok"].isNull());  // moves jump to their ends: no verdict
  ExpectPoint(j["final"]["machine"], 1, 1, 0, 1e-9, "final machine");
}

// Warnings come with the file's own line numbers (past empty lines), in a run and in a
// check alike, and in the summary for people.
TEST_F(TandoSim, ProgramWarningsAreListedWithTheFilesLineNumbers) {
  const char* program =
      "(tool length kept)\n"
      "\n"
      "G90 G94 G17\n"
      "G20\n"
      "G43 H1\n"
      "G0 X1 Y1 Z0\n"
      "G1 X2 F10 ) Y2\n"
      "G49\n";
  struct Want {
    int line;
    const char* quote;
    bool moves;
  } const want[] = {{4, "\"G20\": ", false}, {7, "\")\": ", true}, {8, "\"G49\": ", true}};
  for (const char* options : {"--no-home --json", "--no-home --json --check"}) {
    SCOPED_TRACE(options);
    Outcome o = Run(program, options);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    QJsonArray warnings = o.json["warnings"].toArray();
    ASSERT_EQ(warnings.size(), static_cast<qsizetype>(std::size(want)));
    for (qsizetype i = 0; i < warnings.size(); ++i) {
      QJsonObject w = warnings[i].toObject();
      EXPECT_EQ(w.keys(), (QStringList{"line", "moves", "text"}));
      EXPECT_EQ(w["line"].toInt(), want[i].line);
      EXPECT_TRUE(w["text"].toString().startsWith(want[i].quote)) << w["text"].toString().toStdString();
      EXPECT_EQ(w["moves"].toBool(), want[i].moves);
    }
  }
  Outcome summary = Run(program, "--no-home --check");
  EXPECT_NE(summary.out.find("warnings:  3 (2 can change where the tool goes)\n"
                             "  line 4: \"G20\": no unit switch"),
            std::string::npos)
      << summary.out;
}

// The check sends the axes straight to each path's end instead of generating its points:
// they must stand on the very count where the planner's last point puts them in a run,
// with an origin, a tool length offset and decimals that no float holds exactly.
TEST_F(TandoSim, CheckEndsEachPathOnTheCountARunEndsOn) {
  const char* program =
      "G17 G00 X0.1 Y0.3 Z0.2\n"
      "G43 H2\n"
      "G01 Z-0.0333 F45.7\n"
      "G01 X0.7777 Y0.3\n"
      "G03 X1.2777 Y0.8 I0 J0.5\n"
      "G01 Y1.1113\n"
      "G02 X1.7777 Y1.6113 I0.5 J0\n";
  for (const char* contouring : {"", " --contouring"}) {
    std::string options = std::string("--no-home --origin 0.3,0.7,-0.4") + contouring + " --json";
    Outcome run = Run(program, options);
    Outcome check = Run(program, options + " --check");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.json["paths"].toInt(), run.json["paths"].toInt()) << contouring;
    QJsonArray ran = run.json["final"].toObject()["machine"].toArray();
    QJsonArray checked = check.json["final"].toObject()["machine"].toArray();
    ASSERT_EQ(ran.size(), 3);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(checked[axis].toDouble(), ran[axis].toDouble()) << "axis " << axis << contouring;
    }
  }
}

// Z counts down as it rises: homing must search toward negative counts, and a run and a
// check must end on the same machine position as on a machine counting up.
TEST_F(TandoSim, ReversedAxisHomesRunsAndChecks) {
  std::string ini = MachineConfig("SIM");
  ini.replace(ini.find("zscale: 2000"), 12, "zscale: -2000");
  WriteFile("tando.ini", ini);
  const char* program =
      "G00 X1 Y1 Z0\n"
      "G01 Z-0.25 F30\n"
      "G01 X2 F60\n"
      "G00 Z0.25\n";
  for (const char* mode : {"--json", "--json --check"}) {
    SCOPED_TRACE(mode);
    Outcome o = Run(program, mode);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const QJsonObject& j = o.json;
    EXPECT_EQ(j["result"].toString(), std::string(mode).find("check") != std::string::npos ? "checked" : "completed");
    ExpectCounts(j, 4, 2, 2, 2);
    ExpectPoint(j["final"]["machine"], 2, 1, 0.25, 1e-9, "final machine");
  }
  Outcome run = Run(program, "--json");
  const QJsonObject& j = run.json;
  ExpectPoint(j["extents"]["min"], 1, 1, -0.25, 0.001, "extents min");
  EXPECT_TRUE(j["limits_ok"].toBool());
}

TEST_F(TandoSim, AnotherPortInTheConfigurationStillRunsTheSimulatedMachine) {
  WriteFile("tando.ini", MachineConfig("COM1"));
  Outcome o = Run(kSquare, "--no-home --json");
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.json["result"].toString(), "completed");
  EXPECT_NEAR(o.json["time_s"].toDouble(), 23 * kTick, kTickSlack);
}

// --path: each block's move on the file's own line (empty lines counted), in program
// coordinates; --tool makes a tool length active first, which the origin's Z includes.
TEST_F(TandoSim, PathGivesEachBlocksMoveOnItsFileLine) {
  Outcome check = Run("G00 X1 Y1 Z0\n\nG01 X2 F60\nG02 X3 Y0 I0 J-1\nM30\n", "--check --json --path");
  ASSERT_EQ(check.exitCode, 0) << check.err;
  QJsonArray path = check.json["path"].toArray();
  ASSERT_EQ(path.size(), 3);
  const int lines[] = {1, 3, 4};
  const int rapid[] = {1, 0, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(path[i].toArray()[0].toInt(), lines[i]);
    EXPECT_EQ(path[i].toArray()[1].toInt(), rapid[i]);
  }
  QJsonArray arc = path[2].toArray();
  EXPECT_EQ((arc.size() - 2) / 3, 1 + 18);  // a quarter turn in 5 degree chords
  EXPECT_DOUBLE_EQ(arc[2].toDouble(), 2);
  EXPECT_DOUBLE_EQ(arc[arc.size() - 3].toDouble(), 3);
  EXPECT_FALSE(Run("G00 X1\n", "--check --json").json.contains("path"));  // only when asked

  // Tool entry 2 is 1.25 long: Set All at machine Z 0 puts program zero 1.25 lower.
  Outcome run = Run("G00 X1 Y1 Z0\nM30\n", "--json --path --no-home --tool 2 --origin 1,1,0");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectPoint(run.json["final"].toObject()["machine"], 2, 2, 0, 1e-3, "final machine");
  QJsonArray rapidMove = run.json["path"].toArray()[0].toArray();
  EXPECT_DOUBLE_EQ(rapidMove[rapidMove.size() - 1].toDouble(), 0);  // program Z
}

// A finishing program of 200 MB, generated here and removed at the end, is checked whole:
// every block counted, the last line reached, and its path for the preview reduced to a
// few megabytes (a piece and two points a block would be some 300 MB).
TEST_F(TandoSim, ProgramOfTwoHundredMegabytesIsCheckedWhole) {
  LargeProgramFacts facts;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(WriteLargeProgram(Path("large.nc"), 200000000, &facts));
  const auto written = std::chrono::steady_clock::now();
  Outcome check = RunTool("--check --json --path large.nc");
  const auto checked = std::chrono::steady_clock::now();
  std::remove(Path("large.nc").c_str());
  ASSERT_EQ(check.exitCode, 0) << check.err;
  EXPECT_EQ(check.json["result"].toString().toStdString(), "checked");
  EXPECT_EQ(check.json["blocks"].toInt(), facts.lines);
  EXPECT_EQ(check.json["line"].toInt(), facts.lines);  // M30
  EXPECT_TRUE(check.json["messages"].toArray().isEmpty());
  EXPECT_TRUE(check.json["path_reduced"].toBool());
  const QJsonArray path = check.json["path"].toArray();
  EXPECT_GT(path.size(), 10000);
  EXPECT_EQ(path.last().toArray()[0].toInt(), facts.lines - 1);  // the last move's line
  EXPECT_LT(check.out.size(), 20u << 20);
  using Seconds = std::chrono::duration<double>;
  std::printf("200 MB program: written in %.1f s, checked with its path in %.1f s, report %zu bytes\n",
              Seconds(written - started).count(), Seconds(checked - written).count(), check.out.size());
}

// A run on a port as on the simulated machine in virtual time: result, counts, messages, end.
void ExpectSameRun(const Outcome& port, const Outcome& sim) {
  ASSERT_EQ(port.exitCode, 0) << port.err;
  for (const char* key : {"result", "line", "blocks", "paths", "segments", "rapids"}) {
    EXPECT_EQ(port.json[key], sim.json[key]) << key;
  }
  QJsonArray simMessages = sim.json["messages"].toArray(), portMessages = port.json["messages"].toArray();
  ASSERT_EQ(portMessages.size(), simMessages.size());
  for (qsizetype i = 0; i < simMessages.size(); ++i) {
    EXPECT_EQ(portMessages[i].toObject()["text"], simMessages[i].toObject()["text"]);
    EXPECT_EQ(portMessages[i].toObject()["line"], simMessages[i].toObject()["line"]);
  }
  EXPECT_EQ(port.json["final"].toObject()["machine"], sim.json["final"].toObject()["machine"]);
  EXPECT_NEAR(port.json["time_s"].toDouble(), sim.json["time_s"].toDouble(), 2 * kTick);
}

// The same program on the simulated machine and on emulated controllers behind a serial
// line, or on the simulated machine itself as a port (both on the wall clock, in about the
// program's time): the same messages, counts and end position.
TEST_F(TandoSim, PortRunMatchesTheSimulatedMachine) {
  const char* program =
      "G00 X0.2 Y0.1 Z0\n"
      "G01 X0.4 F60\n"
      "M05\n"
      "G01 Y0.3\n"
      "M30\n";
  Outcome sim = Run(program, "--no-home --json");
  ASSERT_EQ(sim.exitCode, 0) << sim.err;
  EmuProcess emu;
  ASSERT_TRUE(emu.Start(dir_.path().toStdString()));
  for (const std::string& name : {emu.link(), std::string("SIM")}) {
    SCOPED_TRACE(name);
    const auto start = std::chrono::steady_clock::now();
    Outcome port = Run(program, "--no-home --json --port " + name);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ExpectSameRun(port, sim);
    EXPECT_LT(seconds, 2 * sim.json["time_s"].toDouble() + 3) << "runs at the machine's speed";
  }
}

// Motion lost on the way, over the serial line as on the simulated machine: group starts
// lost on the line change nothing (the clean run's report); a console that stalls in a
// rapid (the watchdogs stop the axes) or in a path (its buffers run dry) stops the run with
// the same one message, counted by the console itself on both, on the line of the block
// cut short (the next one never ran).
TEST_F(TandoSim, LostMotionOverThePortEndsTheRunAsOnTheSimulatedMachine) {
  struct Case {
    const char* name;
    const char* program;
    std::string options;
    std::vector<std::string> emu;
    const char* result;
    const char* message;  // or null
    int underruns;
    int line, blocks;     // the line reported, and the blocks run
  } cases[] = {  // each stall time well between two ticks (333 ms apart), whatever the line's speed
      {"lost starts", "G00 X1 Y1 Z0.2\nG01 Z-0.1 F20\nG01 X1.5 F30\n", "", {"--lose-starts", "2"},
       "completed", nullptr, 0, 3, 3},
      {"stalled rapid", "G00 X8 Y6 Z0.2\nG01 Z-0.1 F20\n", "--stall 0.9,2.5", {}, "motion",
       "Watchdog stop on X, Y (the controller heard no command in time): motion stopped", 0, 1, 1},
      {"stalled path", "G00 X1 Y1 Z0\nG01 X5 F60\nG01 Y3\n", "--stall 2.5,1.5", {}, "motion",
       "Path points ran out on X, Y, Z before the end of the path: motion stopped", 3, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome sim = Run(c.program, "--no-home --json " + c.options);
    EmuProcess emu;
    ASSERT_TRUE(emu.Start(dir_.path().toStdString(), c.emu));
    Outcome port = Run(c.program, "--no-home --json " + c.options + " --port " + emu.link());
    for (const Outcome* o : {&sim, &port}) {
      const QJsonObject& j = o->json;
      EXPECT_EQ(j["result"].toString().toStdString(), c.result) << o->out;
      EXPECT_EQ(j["underruns"].toInt(), c.underruns);
      EXPECT_EQ(j["line"].toInt(), c.line);
      EXPECT_EQ(j["blocks"].toInt(), c.blocks);
      QJsonArray messages = j["messages"].toArray();
      ASSERT_EQ(messages.size(), c.message ? 1 : 0) << o->out;
      if (c.message) {
        EXPECT_EQ(messages[0].toObject()["text"].toString().toStdString(), c.message);
      }
    }
    if (c.message) {
      EXPECT_EQ(port.json["messages"][0]["line"], sim.json["messages"][0]["line"]);
    } else {
      EXPECT_EQ(port.json["paths"], sim.json["paths"]);
      EXPECT_EQ(port.json["extents"], sim.json["extents"]);
      EXPECT_EQ(port.json["final"].toObject()["machine"], sim.json["final"].toObject()["machine"]);
    }
    emu.Stop();
    EXPECT_EQ(emu.Count("starts lost"), c.emu.empty() ? 0 : 2);
  }
}

// Held, then the line goes: the console's polls during the hold find it long before
// Resume would have.
TEST_F(TandoSim, LineLostDuringAHoldShowsBeforeResume) {
  EmuProcess emu;
  ASSERT_TRUE(emu.Start(dir_.path().toStdString(), {"--unplug-after", "3"}));
  const auto start = std::chrono::steady_clock::now();
  Outcome o = Run("G01 X6 F60\n", "--no-home --json --hold 0.5,30 --port " + emu.link());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(o.json["result"].toString(), "comm") << o.out;
  ASSERT_EQ(o.json["messages"].toArray().size(), 1) << o.out;
  EXPECT_EQ(o.json["messages"][0]["text"].toString(), "VEK Communications Error!");
  EXPECT_LT(o.json["messages"][0]["time_s"].toDouble(), 10.0);  // Resume comes at 30.5 s
  EXPECT_LT(seconds, 15.0);
}

// The line lost in each phase ends alike: exit status 3, result "comm" and the
// communication message, as the reason of a run that never began or as the one message of
// a run that did; and promptly. A line dead from the start is the not-found set-up failure.
TEST_F(TandoSim, LostLineEndsAlikeInEveryPhase) {
  struct Case {
    const char* what;
    std::vector<std::string> emu;
    const char* program;
    const char* options;
    int exitCode;
    const char* result;
    const char* reason;  // within the reason; nullptr: the run began, its one message says it
    double seconds;      // the run ends within this (wall clock)
  };
  const Case cases[] = {
      {"dead from the start", {"--silent-after-frames", "0"}, kSquare, "--no-home", 2, "error",
       "3 servos not found no controller answered on ", 4},
      {"silent in the configuration", {"--silent-after-frames", "24"}, kSquare, "--no-home", 3, "comm",
       "start-up failed: VEK Communications Error!", 3},
      {"silent in homing", {"--silent-after", "2"}, kSquare, "", 3, "comm",
       "start-up failed: VEK Communications Error!", 5},
      {"unplugged in homing", {"--unplug-after", "2"}, kSquare, "", 3, "comm",
       "start-up failed: VEK Communications Error!", 5},
      {"silent in the move to the origin", {"--silent-after", "1"}, kSquare, "--no-home --origin 5,5,0", 3, "comm",
       "cannot move to the origin: VEK Communications Error!", 4},
      {"silent in a path", {"--silent-after", "1.5"}, "G01 X6 F60\nG00 X0\n", "--no-home", 3, "comm", nullptr, 5},
      {"unplugged in a path", {"--unplug-after", "1.5"}, "G01 X6 F60\nG00 X0\n", "--no-home", 3, "comm", nullptr, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmuProcess emu;
    ASSERT_TRUE(emu.Start(dir_.path().toStdString(), c.emu));
    const auto start = std::chrono::steady_clock::now();
    Outcome o = Run(c.program, std::string("--json ") + c.options + " --port " + emu.link());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << "one object: " << o.out;
    EXPECT_EQ(o.json["result"].toString().toStdString(), c.result) << o.out;
    if (c.reason) {
      EXPECT_NE(o.json["reason"].toString().toStdString().find(c.reason), std::string::npos) << o.out;
    } else {
      ASSERT_EQ(o.json["messages"].toArray().size(), 1) << o.out;
      EXPECT_EQ(o.json["messages"][0]["text"].toString(), "VEK Communications Error!");
    }
    EXPECT_LT(seconds, c.seconds);
  }
}

TEST_F(TandoSim, PortThatCannotBeOpenedIsASetUpFailure) {
  const std::string missing = Path("no-such-adapter");
  Outcome o = Run(kSquare, "--no-home --port " + missing);
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_NE(o.err.find(missing + ": No such file or directory"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("3 servos not found"), std::string::npos) << o.err;
}

TEST_F(TandoSim, BadSetUpExitsWithTwoAndSaysWhy) {
  struct Case {
    const char* options;
    const char* reason;  // expected within standard error
  } cases[] = {
      {"--frobnicate", "unknown option --frobnicate"},
      {"--dir no-such-folder", "Could not find TANDO.INI"},
      {"--origin 20,0,0", "Programmed move exceeds the range of motion"},  // homed: xmax 12
      {"--plot no-such-folder/p.png", "cannot write no-such-folder/p.png"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(kSquare, c.options);
    EXPECT_EQ(o.exitCode, 2) << c.options;
    EXPECT_NE(o.err.find(c.reason), std::string::npos) << c.options << ": " << o.err;
    EXPECT_TRUE(o.out.empty()) << c.options;
  }
  Outcome o = RunTool("missing.nc");
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_NE(o.err.find("Could not open selected G-Code file: missing.nc"), std::string::npos) << o.err;
}

// With --json every failure of the set-up is one JSON object too: a script never meets an
// empty answer. A bad argument anywhere on the line is answered so once --json is on it.
TEST_F(TandoSim, BadSetUpAnswersInJsonWhenAskedFor) {
  WriteFile("program.nc", kSquare);
  ASSERT_TRUE(QDir(dir_.path()).mkpath("unreadable"));
  WriteFile("unreadable/tando.ini", "xaxis: 1\n");
  struct Case {
    const char* arguments;
    const char* reason;  // expected within the reason
  } cases[] = {
      {"--json --frobnicate program.nc", "unknown option --frobnicate"},
      {"--frobnicate --json program.nc", "unknown option --frobnicate"},
      {"--json --tool 21 program.nc", "--tool wants a tool length entry 1 to 20, not '21'"},
      {"--json", "no G-code program given"},
      {"--json missing.nc", "Could not open selected G-Code file: missing.nc"},
      {"--json --dir no-such-folder program.nc", "Could not find TANDO.INI"},
      {"--json --dir unreadable program.nc", "Could not read initialization data"},
      {"--json --origin 20,0,0 program.nc", "Programmed move exceeds the range of motion"},
      {"--json --port no-such-adapter --no-home program.nc", "No such file or directory"},
  };
  for (const Case& c : cases) {
    Outcome o = RunTool(c.arguments);
    EXPECT_EQ(o.exitCode, 2) << c.arguments;
    EXPECT_EQ(o.json["result"].toString(), "error") << c.arguments << ": " << o.out;
    EXPECT_NE(o.json["reason"].toString().toStdString().find(c.reason), std::string::npos)
        << c.arguments << ": " << o.out;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << c.arguments << ": one object, one line";
  }
}

}  // namespace
