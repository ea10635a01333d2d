// The report as one JSON object, built with Qt's JSON classes (part of the Qt module).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cmath>

#include "tools/tando_sim/qt_output.h"

namespace {

QJsonArray Point(const double p[3]) { return QJsonArray{p[0], p[1], p[2]}; }

QString Text(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QJsonArray Warnings(const std::vector<ReportWarning>& warnings) {
  QJsonArray list;
  for (const ReportWarning& w : warnings) {
    list.append(QJsonObject{{"line", w.line}, {"text", Text(w.text)}, {"moves", w.moves}});
  }
  return list;
}

// Coordinates to 1e-5 (the file's own precision is 1e-4): a float's 17 digits would
// triple the size of a large program's path.
double Rounded(float value) { return std::round(double{value} * 1e5) / 1e5; }

// Each block's move as [line, rapid (0/1), x, y, z, x, y, z, ...] in program coordinates.
QJsonArray PathOf(const ProgramPath& path) {
  QJsonArray pieces;
  for (const PathPiece& piece : path.pieces) {
    QJsonArray entry{piece.line, piece.rapid ? 1 : 0};
    const float* p = path.points.data() + 3 * piece.first;
    for (int i = 0; i < 3 * piece.count; ++i) entry.append(Rounded(p[i]));
    pieces.append(entry);
  }
  return pieces;
}

QJsonObject ToObject(const RunReport& r) {
  QJsonArray messages;
  for (const ReportMessage& m : r.messages) {
    messages.append(QJsonObject{{"time_s", m.timeSeconds},
                                {"line", m.line},
                                {"text", QString::fromUtf8(m.text.data(), qsizetype(m.text.size()))}});
  }
  QJsonObject object{
      {"result", RunResultName(r.result)},
      {"line", r.line},
      {"messages", messages},
      {"time_s", r.timeSeconds},
      {"blocks", qint64(r.blocks)},
      {"paths", qint64(r.paths)},
      {"segments", qint64(r.segments)},
      {"rapids", qint64(r.rapids)},
      {"extents", QJsonObject{{"min", Point(r.extentMin)}, {"max", Point(r.extentMax)}}},
      {"final", QJsonObject{{"machine", Point(r.finalMachine)}, {"program", Point(r.finalProgram)}}},
      // A check jumps to each move's end and never sees the way between: no verdict.
      {"limits_ok", r.limitsChecked ? QJsonValue(r.limitsOk) : QJsonValue(QJsonValue::Null)},
      {"underruns", qint64(r.underruns)},
      {"warnings", Warnings(r.warnings)},
  };
  if (r.hasPath) object.insert("path", PathOf(r.path));
  return object;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool TandoSimJson(const RunReport* report,
                                                                    std::string* json,
                                                                    std::string* error) {
  (void)error;
  QByteArray text = QJsonDocument(ToObject(*report)).toJson(QJsonDocument::Compact);
  json->assign(text.constData(), static_cast<size_t>(text.size()));
  json->push_back('\n');
  return true;
}
