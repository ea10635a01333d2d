// What the preview shows, read from tando-sim's JSON reports: the check (refused lines,
// warnings, each block's programmed move) and the run in virtual time (machine time,
// travel reached). Program coordinates unless named machine; lengths in machine units.
#ifndef CONSOLE_UI_PREVIEW_DATA_H
#define CONSOLE_UI_PREVIEW_DATA_H

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>

using Point3 = std::array<double, 3>;

// One block's move: points[first .. first + count).
struct PreviewPiece {
  int line = 0;  // file line, 1-based
  bool rapid = false;
  int first = 0;
  int count = 0;
};

struct PreviewNote {
  int line = 0;
  QString text;
  bool warning = false;  // a warning, else a message the operator would see (a refusal)
  bool moves = false;    // a warning whose construct can change where the tool goes
  int follows = 0;       // a refusal that follows from the refusal on this line (0: none)
};

struct CheckReport {
  bool ok = false;       // the report was read
  QString error;         // why not, or tando-sim's own complaint
  QString result;        // "checked", "error", ...
  QVector<PreviewNote> notes;  // refusals and warnings, by line
  QVector<PreviewPiece> pieces;
  QVector<Point3> points;
  bool pathReduced = false;  // a large program's: a piece joins several blocks
  bool hasExtents = false;
  Point3 extentMin{}, extentMax{};  // of the programmed path
  int blocks = 0;
  QString machineUnit;   // "inch", "mm"; empty when the machine file names none
  QString programUnit;   // the unit the program is read in

  // "in mm (machine: inch)", or empty when the machine names no unit.
  QString UnitsText() const;

  // The piece of the file line, or -1 (the last one when a line has several, as a drilling
  // line has: the search for the move under the tool goes back from there); in a reduced
  // path, the piece that holds the line.
  int PieceOfLine(int line) const;
};

struct RunSummary {
  bool ok = false;
  QString error;
  QString result;        // "completed", "limit", "error", ...
  int line = 0;          // where the run ended
  double timeSeconds = 0;
  Point3 extentMinMachine{}, extentMaxMachine{};
  QString stopText;      // the message the run stopped on, if any
};

// Both read tando-sim's --json output; on anything unreadable, ok is false and error says why.
CheckReport ParseCheckReport(const QByteArray& json);
RunSummary ParseRunReport(const QByteArray& json);

// 3725.5 s -> "1:02:05.5"
QString FormatMachineTime(double seconds);

#endif
