// Reading tando-sim's reports. A missing key reads as nothing there: an older or newer
// tando-sim still gives what it has.
#include "console/ui/preview_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// The messages that end a run normally are no finding.
bool IsFinding(const QString& text) { return text != "At end of G-Code program."; }

// Failure is signalled by an empty object, which both parsers test before setting ok; the reason
// is left in error.
QJsonObject ReadObject(const QByteArray& json, QString& error) {
  QJsonParseError parse{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
  if (parse.error != QJsonParseError::NoError || !document.isObject()) {
    error = json.trimmed().isEmpty() ? QString("no report") : "unreadable report: " + parse.errorString();
    return {};
  }
  // A run that never began says why and nothing else.
  const QJsonValue reason = document.object().value("reason");
  if (reason.isString()) {
    error = reason.toString();
    return {};
  }
  return document.object();
}

Point3 ReadPoint(const QJsonValue& value) {
  const QJsonArray a = value.toArray();
  return {a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble()};
}

// The first move starts where the machine happened to stand: drawn, but not counted in
// the program's extents.
void ReadPath(const QJsonArray& path, CheckReport& report) {
  report.pieces.reserve(path.size());
  for (const QJsonValue& entry : path) {
    // Taken before this entry adds its points. A malformed entry that is skipped adds none, so the
    // next good one still counts as first.
    const bool firstPoint = report.points.isEmpty();
    const QJsonArray a = entry.toArray();
    // An entry is the line, the rapid flag, then x, y, z triples. Eight elements hold 6 values, so
    // two points; seven hold 5 and the entry is dropped whole, which keeps points and pieces in
    // step.
    const qsizetype values = a.size() - 2;
    if (values < 3 || values % 3 != 0) continue;
    // first is the index the next pushed point will get, so the piece must be built before the
    // loop below appends to points.
    PreviewPiece piece{a.at(0).toInt(), a.at(1).toInt() != 0,
                       static_cast<int>(report.points.size()), static_cast<int>(values / 3)};
    for (qsizetype i = 2; i < a.size(); i += 3) {
      const Point3 p{a.at(i).toDouble(), a.at(i + 1).toDouble(), a.at(i + 2).toDouble()};
      report.points.push_back(p);
      if (firstPoint && i == 2) continue;
      for (int axis = 0; axis < 3; ++axis) {
        // The first counted point sets both bounds, as comparing with the initial zeros would
        // wrongly pull the origin into the extents.
        report.extentMin[axis] = report.hasExtents ? std::min(report.extentMin[axis], p[axis]) : p[axis];
        report.extentMax[axis] = report.hasExtents ? std::max(report.extentMax[axis], p[axis]) : p[axis];
      }
      // Set only after all three axes are done, since each axis tests it to tell the first counted
      // point from later ones. A path of just the start point leaves it false.
      report.hasExtents = true;
    }
    report.pieces.push_back(piece);
  }
}

}  // namespace

int CheckReport::PieceOfLine(int line) const {
  // Pieces come in file order; a line's pieces are neighbours.
  auto it = std::upper_bound(pieces.begin(), pieces.end(), line,
                             [](int l, const PreviewPiece& p) { return l < p.line; });
  if (it == pieces.begin()) return -1;
  const int last = static_cast<int>(it - pieces.begin()) - 1;  // the line's last piece
  return pieces[last].line == line || pathReduced ? last : -1;  // or the piece begun before it
}

// A program unit of mm on an inch machine gives "read in mm, shown in inch"; with no program unit
// reported, the machine's stands in both places.
QString CheckReport::UnitsText() const {
  if (machineUnit.isEmpty()) return {};
  return QString("read in %1, shown in %2").arg(programUnit.isEmpty() ? machineUnit : programUnit, machineUnit);
}

CheckReport ParseCheckReport(const QByteArray& json) {
  CheckReport report;
  const QJsonObject o = ReadObject(json, report.error);
  if (o.isEmpty()) return report;
  report.ok = true;
  report.result = o.value("result").toString();
  report.blocks = o.value("blocks").toInt();
  const QJsonObject units = o.value("units").toObject();
  report.machineUnit = units.value("machine").toString();
  report.programUnit = units.value("program").toString();
  for (const QJsonValue& m : o.value("messages").toArray()) {
    const QJsonObject message = m.toObject();
    const QString text = message.value("text").toString();
    if (IsFinding(text)) {
      const int follows = message.value("follows").toInt();
      // The two false values are warning and moves: a message is a refusal, and only refusals
      // carry the line they follow from.
      report.notes.push_back({message.value("line").toInt(), text, false, false, follows});
    }
  }
  for (const QJsonValue& w : o.value("warnings").toArray()) {
    const QJsonObject warning = w.toObject();
    report.notes.push_back({warning.value("line").toInt(), warning.value("text").toString(), true,
                            warning.value("moves").toBool()});
  }
  // The sort has to be stable: messages were added before warnings, so on a shared line the
  // refusals stay ahead and each kind keeps the report's order.
  std::stable_sort(report.notes.begin(), report.notes.end(),
                   [](const PreviewNote& a, const PreviewNote& b) { return a.line < b.line; });
  ReadPath(o.value("path").toArray(), report);
  report.pathReduced = o.value("path_reduced").toBool();
  return report;
}

RunSummary ParseRunReport(const QByteArray& json) {
  RunSummary run;
  const QJsonObject o = ReadObject(json, run.error);
  if (o.isEmpty()) return run;
  run.ok = true;
  run.result = o.value("result").toString();
  run.line = o.value("line").toInt();
  run.timeSeconds = o.value("time_s").toDouble();
  const QJsonObject extents = o.value("extents").toObject();
  run.extentMinMachine = ReadPoint(extents.value("min"));
  run.extentMaxMachine = ReadPoint(extents.value("max"));
  const QJsonArray messages = o.value("messages").toArray();
  // Only a run that did not complete has a stop text, and the last message is taken as the one it
  // stopped on.
  if (run.result != "completed" && !messages.isEmpty()) {
    run.stopText = messages.last().toObject().value("text").toString();
  }
  return run;
}

// Rounds to whole tenths before splitting, so that a carry reaches the minutes: 59.96 s becomes
// 600 tenths and shows as 0:01:00.0, never as 60 seconds. Negative times show as zero, and hours
// are not wrapped or padded.
QString FormatMachineTime(double seconds) {
  const long tenths = std::lround(std::max(0.0, seconds) * 10);
  return QString("%1:%2:%3.%4")
      .arg(tenths / 36000)
      .arg(tenths / 600 % 60, 2, 10, QChar('0'))
      .arg(tenths / 10 % 60, 2, 10, QChar('0'))
      .arg(tenths % 10);
}
