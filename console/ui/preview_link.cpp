// The preview's ties to the console: Open, the live state, F2, the listing's menu, and a
// program named on the command line.
#include "console/ui/preview_link.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "console/console.h"
#include "console/ui/console_windows.h"

namespace {

constexpr int kRecheckDelayMs = 300;
constexpr int kGapPx = 8;          // between the main window and the preview
constexpr int kNarrowestPx = 420;  // narrower than this the preview may cover the main window
constexpr int kWidestPx = 980;
constexpr int kLowestPx = 240;     // lower than this a preview below the main window shows too little

}  // namespace

PreviewLink::PreviewLink(ConsoleWindows& windows, Console& console, QString simPath)
    : windows_(windows), console_(console), runner_(std::move(simPath)) {
  recheckTimer_.setSingleShot(true);
  recheckTimer_.setInterval(kRecheckDelayMs);
  connect(&recheckTimer_, &QTimer::timeout, this, &PreviewLink::Recheck);
  connect(&runner_, &CheckRunner::Checked, this, &PreviewLink::Checked);
  connect(&runner_, &CheckRunner::Timed, this, [this](const RunSummary& run) {
    window_.SetRun(run);
    emit Timed();
  });
  connect(&window_, &PreviewWindow::LineChosen, this, &PreviewLink::ShowLineInListing);

  TMainForm& main = windows_.MainForm;
  // After the console's own Open handler, which the wiring connected first.
  connect(main.ui.OpenButton, &QPushButton::clicked, this, &PreviewLink::OpenButtonPressed);
  auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), &main);
  f2->setContext(Qt::ApplicationShortcut);
  connect(f2, &QShortcut::activated, this, &PreviewLink::ShowPreview);
  main.ui.GList->installEventFilter(this);  // its context menu is caught here
  windows_.mirrored = [this](const Controls& controls) { Mirrored(controls); };
  // Drawn once hidden, so that its first showing, on an Open, costs the window no more
  // than a repaint (styles and fonts are ready).
  window_.ensurePolished();
  (void)window_.grab();
}

PreviewLink::~PreviewLink() {
  windows_.mirrored = nullptr;
}

QString PreviewLink::DefaultSimPath() {
  return QCoreApplication::applicationDirPath() + "/tando-sim";
}

void PreviewLink::OpenWhenStarted(const QString& program) {
  pendingProgram_ = program;
}

// The first time, beside the main window on the side with more room, narrowed (the views
// above the findings) to fit, so that no control of the main window is covered; after
// that where the operator left it.
void PreviewLink::ShowPreview() {
  const QScreen* screen = windows_.MainForm.screen();
  if (!placed_ && screen) {
    placed_ = true;
    const QRect main = windows_.MainForm.frameGeometry();
    const QRect area = screen->availableGeometry();
    const int right = area.right() - main.right() - kGapPx;
    const int left = main.left() - area.left() - kGapPx;
    const int room = std::max(left, right);
    const int below = area.bottom() - main.bottom() - kGapPx;
    const int above = main.top() - area.top() - kGapPx;
    if (room >= kNarrowestPx) {
      const int width = std::min(kWidestPx, room);
      const int height = std::min(area.height() - kGapPx, width < PreviewWindow::kSideBySidePx ? 860 : 640);
      window_.Arrange(width, height);
      const int x = right >= left ? main.right() + kGapPx : main.left() - kGapPx - width;
      window_.move(x, std::max(area.top(), std::min(main.top(), area.bottom() - height)));
    } else if (std::max(below, above) >= kLowestPx) {
      // No room beside: a wide, low preview below (or above) the main window.
      const int width = std::min(kWidestPx, area.width());
      const int height = std::min(640, std::max(below, above));
      window_.Arrange(width, height);
      const int x = std::max(area.left(), std::min(main.center().x() - width / 2, area.right() - width));
      window_.move(x, below >= above ? main.bottom() + kGapPx : main.top() - kGapPx - height);
    } else {
      // A small screen: at its edge on the side with more room, covering as little of
      // the main window as its narrowest form allows.
      window_.Arrange(kNarrowestPx, area.height() - kGapPx);
      window_.move(right >= left ? area.right() - kNarrowestPx : area.left(), area.top());
    }
  }
  window_.show();
  window_.raise();
}

// ---- The console's state -------------------------------------------------------------

MachineFrame PreviewLink::Frame() const {
  const Session& s = console_.session();
  MachineFrame frame;
  for (int axis = 0; axis < 3; ++axis) {
    frame.origin[axis] = s.origin[axis];
    const AxisConfig a = AxisOf(s.config, axis);
    frame.limitMin[axis] = a.min;
    frame.limitMax[axis] = a.max;
  }
  frame.toolLength = s.ActiveToolLength();
  return frame;
}

CheckRequest PreviewLink::Request() const {
  const Session& s = console_.session();
  CheckRequest r;
  r.program = program_;
  r.configDir = QString::fromLocal8Bit(console_.configDir().c_str());
  if (r.configDir.isEmpty()) r.configDir = ".";
  r.configDir = QFileInfo(r.configDir).absoluteFilePath();
  for (int axis = 0; axis < 3; ++axis) r.origin[axis] = s.origin[axis];
  r.toolOffset = s.interp.toolOffset;
  r.toolLength = s.ActiveToolLength();
  r.homed = s.run.homed != 0;
  return r;
}

// The file line whose move runs now: the block run last while the machine carries out a
// program, else the line that Start runs next; 0 for none.
int PreviewLink::RunningFileLine() const {
  const Session& s = console_.session();
  if (program_.isEmpty() || s.program.lineCount <= 0) return 0;
  const int motion = s.run.motionState;
  const bool running = s.run.programRunning != 0 || (motion >= kMotionPathStreaming && motion <= kMotionPointMove);
  // The line run last, unless the current line's block is under way.
  const bool lineBefore = running && s.program.currentLine > 0 && !s.interp.BlockUnderWay();
  int line = lineBefore ? s.program.currentLine - 1 : s.program.currentLine;
  if (line < 0 || line >= s.program.lineCount) return 0;
  return s.program.FileLineOf(line);
}

void PreviewLink::Mirrored(const Controls& c) {
  if (!started_ && c.PathTimer.enabled) {
    started_ = true;
    if (!pendingProgram_.isEmpty()) {
      QTimer::singleShot(0, this, [this] {
        windows_.ChooseNextProgram(pendingProgram_.toLocal8Bit().toStdString());
        pendingProgram_.clear();
        windows_.MainForm.ui.OpenButton->click();
      });
    }
  }
  if (program_.isEmpty()) return;

  const Session& s = console_.session();
  const bool running = s.run.programRunning != 0;
  const CheckRequest now = Request();
  const bool changed = now.origin != checked_.origin || now.toolOffset != checked_.toolOffset ||
                       now.toolLength != checked_.toolLength;
  if (changed && !recheckTimer_.isActive() && !recheckDue_) {
    window_.SetFrame(Frame());
    recheckDue_ = true;
  }
  if (recheckDue_ && !running && !recheckTimer_.isActive()) recheckTimer_.start();

  std::optional<Point3> tool;
  if (console_.networkOpen() && c.PathTimer.enabled) {
    const DisplayState* shown[3] = {&c.XPosEdit, &c.YPosEdit, &c.ZPosEdit};
    Point3 p{};
    for (int axis = 0; axis < 3; ++axis) {
      p[axis] = std::strtod(shown[axis]->text, nullptr);
      if (!c.ProgramRB.checked) p[axis] -= s.origin[axis] + (axis == 2 ? s.ActiveToolLength() : 0.0f);
    }
    tool = p;
  }
  const int motion = s.run.motionState;
  std::optional<bool> rapid;
  if (motion >= kMotionPathStreaming && motion <= kMotionPointMove) rapid = motion == kMotionPointMove;
  window_.SetLive(tool, RunningFileLine(), rapid);
}

// ---- Open and the check --------------------------------------------------------------

void PreviewLink::OpenButtonPressed() {
  if (windows_.programChoices() == choicesSeen_) return;  // cancelled, or Open was disabled
  choicesSeen_ = windows_.programChoices();
  const QFileInfo file(QString::fromLocal8Bit(windows_.chosenProgram().c_str()));
  if (!file.isFile()) {  // the console has said that it could not open it: nothing to show
    runner_.Cancel();
    program_.clear();
    window_.SetProgram(QString());
    return;
  }
  program_ = file.absoluteFilePath();
  window_.SetProgram(program_);
  ShowPreview();
  // The check's process starts in an event of its own: the first slice of the load and
  // the start of a process each cost the window some milliseconds, and together more.
  QTimer::singleShot(0, this, &PreviewLink::Recheck);
  warnOnReport_ = true;
}

void PreviewLink::Recheck() {
  recheckTimer_.stop();
  recheckDue_ = false;
  if (program_.isEmpty()) return;
  checked_ = Request();
  window_.SetFrame(Frame());
  window_.SetChecking();
  runner_.Start(checked_);
}

void PreviewLink::Checked(std::shared_ptr<const CheckReport> report) {
  window_.SetReport(report);
  const bool warn = std::exchange(warnOnReport_, false);
  const QString text = warn ? MovingWarningsText(*report) : QString();
  if (!text.isEmpty()) {
    if (warningBox_) warningBox_->close();
    // Not modal: Feed Hold and Abort stay within reach.
    auto* box = new QMessageBox(QMessageBox::Warning, "Quorvel CNC", text, QMessageBox::Ok, &window_);
    box->setObjectName("MovingWarningsBox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    warningBox_ = box;
    box->show();
  }
  emit Reported();
}

QString PreviewLink::MovingWarningsText(const CheckReport& report) {
  QStringList lines;
  int moving = 0;
  for (const PreviewNote& note : report.notes) {
    if (!note.warning || !note.moves) continue;
    if (++moving <= kWarningsListed) lines << QString("line %1: %2").arg(note.line).arg(note.text);
  }
  if (moving == 0) return {};
  QString text = "This program holds constructs that this console carries out otherwise than "
                 "a common controller; they can change where the tool goes:\n\n" +
                 lines.join('\n');
  if (moving > kWarningsListed) text += QString("\n... and %1 more.").arg(moving - kWarningsListed);
  return text + "\n\nThe preview lists them all.";
}

// ---- The listing ---------------------------------------------------------------------

// The program's lines around the file line fileLine, three before it where there are,
// the line marked; nothing while the program still loads.
void PreviewLink::ShowLineInListing(int fileLine) {
  const ProgramBuffer& program = console_.session().program;
  if (program_.isEmpty() || fileLine < 1 || program.lineCount <= 0) return;
  windows_.MainForm.ui.GList->Peek(program.LineAtFileLine(fileLine));
}

void PreviewLink::ShowListingMenu(const QPoint& globalPos) {
  auto* menu = new QMenu(&windows_.MainForm);
  menu->setObjectName("ListingMenu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction("Show Preview\tF2", this, &PreviewLink::ShowPreview);
  QAction* again = menu->addAction("Check Again", this, &PreviewLink::Recheck);
  again->setEnabled(!program_.isEmpty());
  menu->popup(globalPos);
}

bool PreviewLink::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windows_.MainForm.ui.GList && event->type() == QEvent::ContextMenu) {
    ShowListingMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return QObject::eventFilter(watched, event);
}
