// Layout and filling of the preview window.
#include "console/ui/preview_window.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Slack for the red cells in ShowExtents, one unit of the fourth decimal shown there: a minimum of
// -10.00005 against a limit of -10 stays plain, -10.0002 turns red.
constexpr double kLimitTolerance = 1e-4;
constexpr int kPiecesBack = 2000;     // a contour planned ahead of the tool, at most
constexpr double kOnPathUnits = 0.02; // the tool trails its path by its following error

// "1 warning", "3 warnings".
QString Counted(long long n, const char* thing) {
  // Only exactly 1 goes without the "s", so zero reads "0 warnings".
  return QString("%1 %2%3").arg(n).arg(thing).arg(n == 1 ? "" : "s");
}

// Projects p onto the line through a and b as a fraction t of the way from a, holds t within the
// segment, and measures to that point. For p (3, 4, 0), a (0, 0, 0) and b (2, 0, 0), t is 6 / 4,
// held to 1, so the distance is taken to b: sqrt(1 + 16), about 4.12.
double DistanceToSegment(const Point3& p, const Point3& a, const Point3& b) {
  double ab[3], ap[3], along = 0, length = 0;
  for (int i = 0; i < 3; ++i) {
    ab[i] = b[i] - a[i];
    ap[i] = p[i] - a[i];
    along += ab[i] * ap[i];
    length += ab[i] * ab[i];
  }
  // A segment of no length would divide by zero; t = 0 measures to its single point instead.
  const double t = length > 0 ? std::clamp(along / length, 0.0, 1.0) : 0.0;
  double d = 0;
  for (int i = 0; i < 3; ++i) d += (ap[i] - t * ab[i]) * (ap[i] - t * ab[i]);
  return std::sqrt(d);
}

// A contour's blocks all run before the tool reaches them: the move under the tool is the
// latest one, at or before the line run last, whose path passes the tool, and of the kind
// that runs when that is known (a drilling line's feed and its rapid out share their path).
int PieceUnderTool(const CheckReport& report, int last, const Point3& tool, std::optional<bool> rapid) {
  // Backwards, so that the latest of several matching moves wins. The bound keeps a live update
  // cheap on a long program: from piece 5000 the search ends at 3001. The caller must pass a valid
  // index as last.
  for (int i = last; i >= 0 && i > last - kPiecesBack; --i) {
    const PreviewPiece& piece = report.pieces[i];
    if (rapid && piece.rapid != *rapid) continue;
    // Each step takes a pair of neighbouring points, so a piece with fewer than two points never
    // matches.
    for (int k = piece.first + 1; k < piece.first + piece.count; ++k) {
      if (DistanceToSegment(tool, report.points[k - 1], report.points[k]) <= kOnPathUnits) return i;
    }
  }
  // No path passes near enough: the piece of the line run last is marked after all.
  return last;
}
const QColor kExceeded(255, 90, 90);

// Enabled is the only flag, so a cell can be neither selected nor edited. The table owns the item
// once it is set.
QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  item->setFlags(Qt::ItemIsEnabled);
  return item;
}

}  // namespace

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("PreviewWindow");
  setWindowTitle("Preview");
  setAttribute(Qt::WA_ShowWithoutActivating);  // the keyboard stays with the main window
  resize(980, 640);

  auto* grid = new QWidget;
  auto* gridLayout = new QGridLayout(grid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setSpacing(2);
  const ToolpathView::Kind kinds[4] = {ToolpathView::Kind::Top, ToolpathView::Kind::Turned,
                                       ToolpathView::Kind::Front, ToolpathView::Kind::Side};
  // Filled row by row: Top and Turned above, Front and Side below.
  for (int i = 0; i < 4; ++i) {
    views_[i] = new ToolpathView(kinds[i]);
    gridLayout->addWidget(views_[i], i / 2, i % 2);
  }

  auto* panel = new QWidget;
  auto* column = new QVBoxLayout(panel);
  status_ = new QLabel("No program");
  status_->setObjectName("StatusLabel");
  status_->setWordWrap(true);
  time_ = new QLabel;
  time_->setObjectName("TimeLabel");
  time_->setWordWrap(true);
  extents_ = new QTableWidget(3, 4);
  extents_->setObjectName("ExtentsTable");
  extents_->setHorizontalHeaderLabels({"Min", "Max", "Limit min", "Limit max"});
  extents_->setVerticalHeaderLabels({"X", "Y", "Z"});
  extents_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  extents_->horizontalHeader()->setMinimumSectionSize(40);
  // Room for every header and for a value as long as "-99999.9999" in each column.
  const QFontMetrics metrics = extents_->fontMetrics();
  const int columnPx = std::max(metrics.horizontalAdvance("-99999.9999"),
                                metrics.horizontalAdvance("Limit max")) + 14;
  extents_->setMinimumWidth(4 * columnPx + metrics.horizontalAdvance("XX") + 16);
  extents_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  extents_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  extents_->setSelectionMode(QAbstractItemView::NoSelection);
  extents_->setFocusPolicy(Qt::NoFocus);
  extents_->setFixedHeight(extents_->horizontalHeader()->sizeHint().height() + 3 * 26 + 4);
  findings_ = new QListWidget;
  findings_->setObjectName("FindingsList");
  column->addWidget(status_);
  column->addWidget(time_);
  auto* extentsTitle = new QLabel("Extents of the program (program coordinates):");
  extentsTitle->setWordWrap(true);
  column->addWidget(extentsTitle);
  column->addWidget(extents_);
  column->addWidget(new QLabel("Refused lines and warnings:"));
  // The one stretching entry of the column, so spare height goes to the findings.
  column->addWidget(findings_, 1);

  split_ = new QSplitter;
  split_->addWidget(grid);
  split_->addWidget(panel);
  split_->setStretchFactor(0, 3);
  split_->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(split_);

  // The current item becomes null when the list is cleared for a new program or report; no line is
  // asked for then.
  connect(findings_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (item) emit LineChosen(item->data(Qt::UserRole).toInt());
  });
  // Clicking the item that is already current changes nothing above, so this lets the operator ask
  // for the same line again.
  connect(findings_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { emit LineChosen(item->data(Qt::UserRole).toInt()); });
  auto* fit = new QShortcut(QKeySequence(Qt::Key_F), this);
  connect(fit, &QShortcut::activated, this, &PreviewWindow::FitAll);
}

// The orientation changes first because the side-by-side form has a larger minimum width, which
// could keep the window from shrinking to the width asked for.
void PreviewWindow::Arrange(int width, int height) {
  split_->setOrientation(width < kSideBySidePx ? Qt::Vertical : Qt::Horizontal);
  layout()->activate();  // the new minimum size, before resizing to it
  resize(width, height);
}

// Applies the same threshold as Arrange when the operator drags the window's edge.
void PreviewWindow::resizeEvent(QResizeEvent* event) {
  const Qt::Orientation way = width() < kSideBySidePx ? Qt::Vertical : Qt::Horizontal;
  if (split_->orientation() != way) split_->setOrientation(way);
  QWidget::resizeEvent(event);
}

// An empty path means no program. The old report goes before ShowExtents runs, so the program's
// columns fall back to "-", while the limits stay because frame_ is kept.
void PreviewWindow::SetProgram(const QString& path) {
  fileName_ = QFileInfo(path).fileName();
  setWindowTitle(path.isEmpty() ? QString("Preview") : fileName_ + " - Preview");
  report_.reset();
  for (ToolpathView* view : views_) view->SetReport(nullptr);
  findings_->clear();
  time_->clear();
  ShowExtents();
  if (path.isEmpty()) {
    status_->setText("No program");
  } else {
    SetChecking();
  }
}

// Touches the two texts only: during a re-check the previous path, extents and findings stay in
// view until SetReport replaces them.
void PreviewWindow::SetChecking() {
  status_->setText("Checking " + fileName_ + " ...");
  time_->setText("Machine time: estimating ...");
}

// The report must not be null. One that is not ok still goes through the views, the extents and
// the findings, so nothing of an earlier report remains.
void PreviewWindow::SetReport(std::shared_ptr<const CheckReport> report) {
  report_ = std::move(report);
  for (ToolpathView* view : views_) {
    view->SetReport(report_);
    view->Fit();
  }
  if (!report_->ok) {
    status_->setText("Cannot check " + fileName_ + ": " + report_->error);
    time_->clear();
  } else {
    // A refusal that follows from another is part of that one's problem.
    int refused = 0, following = 0, warnings = 0;
    for (const PreviewNote& note : report_->notes) {
      (note.warning ? warnings : note.follows > 0 ? following : refused)++;
    }
    // All three texts go into one arg call, so a percent sign and digit in the file name is not
    // taken for a place marker.
    QString text = QString("%1: %2, %3").arg(fileName_, Counted(report_->blocks, "block"),
                                              Counted(refused, "refused or stopping line"));
    if (following > 0) text += QString(" (and %1 refused because of them)").arg(following);
    text += ", " + Counted(warnings, "warning");
    const QString units = report_->UnitsText();
    if (!units.isEmpty()) text += "; " + units;
    status_->setText(text);
  }
  ShowExtents();
  ShowFindings();
  // Piece numbers belong to one report, so the current line is looked up afresh in the new one.
  // The tool is left out until the next live update brings its position.
  SetLive(std::nullopt, currentLine_);
}

void PreviewWindow::SetRun(const RunSummary& run) {
  if (!run.ok) {
    time_->setText("Machine time: unknown (" + run.error + ")");
    return;
  }
  QString text = "Machine time: " + FormatMachineTime(run.timeSeconds);
  if (run.result == "timeout") {
    // The estimate gives up after its limit of machine time; the program runs on.
    text = "Machine time: more than " + FormatMachineTime(run.timeSeconds) +
           QString(" (the estimate stopped at line %1)").arg(run.line);
  } else if (run.result != "completed") {
    text += QString(" until the run stops at line %1").arg(run.line);
    if (!run.stopText.isEmpty()) text += ": " + run.stopText;
  }
  time_->setText(text);
}

// frame_ has to be set before ProgramLimits, which reads it unchecked.
void PreviewWindow::SetFrame(const MachineFrame& frame) {
  frame_ = frame;
  const auto limits = ProgramLimits();
  for (ToolpathView* view : views_) view->SetLimits(limits);
  ShowExtents();
}

// Turns machine limits into program coordinates; frame_ must hold a value. With a Z origin of -5,
// a tool length of 2 and Z limits of -10 and 0, the offset is -3 and the result -7 to 3.
std::pair<Point3, Point3> PreviewWindow::ProgramLimits() const {
  Point3 low{}, high{};
  for (int axis = 0; axis < 3; ++axis) {
    const double offset = frame_->origin[axis] + (axis == 2 ? frame_->toolLength : 0.0);
    low[axis] = frame_->limitMin[axis] - offset;
    high[axis] = frame_->limitMax[axis] - offset;
  }
  return {low, high};
}

// The line is remembered for SetReport. Its piece is narrowed to the one under the tool only when
// a position is known; without a report, a line or a piece, -1 clears the mark.
void PreviewWindow::SetLive(std::optional<Point3> tool, int fileLine, std::optional<bool> rapid) {
  currentLine_ = fileLine;
  int piece = report_ && fileLine > 0 ? report_->PieceOfLine(fileLine) : -1;
  if (piece >= 0 && tool) piece = PieceUnderTool(*report_, piece, *tool, rapid);
  for (ToolpathView* view : views_) {
    view->SetTool(tool);
    view->SetCurrentPiece(piece);
  }
}

void PreviewWindow::FitAll() {
  for (ToolpathView* view : views_) view->Fit();
}

void PreviewWindow::ShowExtents() {
  const bool path = report_ && report_->hasExtents;
  for (int axis = 0; axis < 3; ++axis) {
    // The zeros only fill places whose entry in known is false, and those cells show "-".
    const double values[4] = {path ? report_->extentMin[axis] : 0, path ? report_->extentMax[axis] : 0,
                              frame_ ? ProgramLimits().first[axis] : 0,
                              frame_ ? ProgramLimits().second[axis] : 0};
    const bool known[4] = {path, path, frame_.has_value(), frame_.has_value()};
    for (int column = 0; column < 4; ++column) {
      // A fresh item replaces the old one, which also removes a red background left from the
      // previous filling.
      extents_->setItem(axis, column, Cell(known[column] ? QString::number(values[column], 'f', 4) : "-"));
    }
    if (!path || !frame_) continue;
    if (values[0] < values[2] - kLimitTolerance) extents_->item(axis, 0)->setBackground(kExceeded);
    if (values[1] > values[3] + kLimitTolerance) extents_->item(axis, 1)->setBackground(kExceeded);
  }
}

void PreviewWindow::ShowFindings() {
  findings_->clear();
  if (!report_) return;
  for (const PreviewNote& note : report_->notes) {
    const QString kind = note.warning ? "warning: " : "";
    QString text = QString("line %1: %2%3").arg(note.line).arg(kind, note.text);
    // A refusal that follows from another is shown under it, in a paler red.
    if (note.follows > 0) text = QString("    %1 (follows line %2)").arg(text).arg(note.follows);
    auto* item = new QListWidgetItem(text);
    // Both LineChosen connections read the line number back from here, not from the text.
    item->setData(Qt::UserRole, note.line);
    if (!note.warning) item->setForeground(note.follows > 0 ? QColor(210, 110, 110) : QColor(200, 0, 0));
    // Warnings that do not change where the tool goes keep the list's normal colour.
    if (note.warning && note.moves) item->setForeground(QColor(190, 110, 0));
    findings_->addItem(item);
  }
}
