// A folder for tando-sim runs: the sample machine in inches or the same machine in
// millimetres, tool lengths of 0, and programs written there or named by path; tando-sim
// --json run in it, and the path pieces of its report read back.
#ifndef TESTS_SIM_PROGRAM_FOLDER_H
#define TESTS_SIM_PROGRAM_FOLDER_H

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace program_folder {

// The sample machine in inches, and the same machine described in millimetres.
inline std::string MachineFile(bool mm) {
  std::string text = mm ? "units: mm\n"
                          "xscale: 78.74016 yscale: 78.74016 zscale: 78.74016\n"
                          "xaccel: 254 yaccel: 254 zaccel: 254\n"
                          "xmaxvel: 50.8 ymaxvel: 50.8 zmaxvel: 25.4\n"
                          "xmin: -12.7 ymin: -12.7 zmin: -101.6 xmax: 304.8 ymax: 228.6 zmax: 12.7\n"
                        : "units: inch\n"
                          "xscale: 2000 yscale: 2000 zscale: 2000 xaccel: 10 yaccel: 10 zaccel: 10\n"
                          "xmaxvel: 2 ymaxvel: 2 zmaxvel: 1\n"
                          "xmin: -0.5 ymin: -0.5 zmin: -4 xmax: 12 ymax: 9 zmax: 0.5\n";
  return text +
         "xaxis: 1 yaxis: 2 zaxis: 3 bufsize: 30 pfreq: 30\n"
         "xkp: 100 xkd: 1000 xki: 0 xil: 0 xol: 255 xcl: 0 xel: 4000 xsr: 1 xdc: 0\n"
         "ykp: 100 ykd: 1000 yki: 0 yil: 0 yol: 255 ycl: 0 yel: 4000 ysr: 1 ydc: 0\n"
         "zkp: 100 zkd: 1000 zki: 0 zil: 0 zol: 255 zcl: 0 zel: 4000 zsr: 1 zdc: 0\n"
         "xpadv: 0 xpoff: 0 ypadv: 0 ypoff: 0 zpadv: 0 zpoff: 0 maxang: 3\n"
         "xiotype: 24 yiotype: 24 ziotype: 24 comport: SIM\n";
}

struct Outcome {
  int exitCode = -1;
  QJsonObject json;
};

class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    UseMachine(false);
    std::string tools;
    for (int t = 1; t <= 20; ++t) tools += "T" + std::to_string(t) + ": 0\n";
    Write("tando.tll", tools);
  }

  void UseMachine(bool mm) { Write("tando.ini", MachineFile(mm)); }

  void Write(const std::string& name, const std::string& text) const {
    QFile file(dir_.filePath(QString::fromStdString(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
  }

  // tando-sim --json with the options on a program file (a path, or a name in the folder).
  Outcome Run(const std::string& options, const std::string& program) const {
    std::string command = "cd '" + dir_.path().toStdString() + "' && '" TANDO_SIM_PATH "' --json " + options +
                          " '" + program + "' 2>/dev/null";
    Outcome o;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return o;
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    int status = pclose(pipe);
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.json = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    return o;
  }

  Outcome Check(const std::string& program, const std::string& options = "") {
    Write("program.nc", program);
    return Run("--check --path " + options, "program.nc");
  }

  QTemporaryDir dir_;
};

using Point = std::array<double, 3>;

// The points of the path pieces of a file line, in order.
inline std::vector<Point> PointsOfLine(const QJsonObject& json, int line) {
  std::vector<Point> points;
  for (const QJsonValue& piece : json["path"].toArray()) {
    QJsonArray a = piece.toArray();
    if (a[0].toInt() != line) continue;
    for (qsizetype i = 2; i + 2 < a.size(); i += 3) points.push_back({a[i].toDouble(), a[i + 1].toDouble(), a[i + 2].toDouble()});
  }
  return points;
}

inline bool Near(const Point& a, const Point& b) {
  for (int axis = 0; axis < 3; ++axis) {
    if (std::fabs(a[axis] - b[axis]) > 1e-4) return false;
  }
  return true;
}

inline std::string Text(const Point& p) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.5f, %.5f, %.5f)", p[0], p[1], p[2]);
  return text;
}

inline std::string Messages(const QJsonObject& json) {
  std::string all;
  for (const QJsonValue& m : json["messages"].toArray()) {
    all += std::to_string(m["line"].toInt()) + ": " + m["text"].toString().toStdString() + "\n";
  }
  return all;
}

}  // namespace program_folder

#endif
