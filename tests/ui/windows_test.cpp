// The console's windows driven as an operator would, on the offscreen platform: the real
// forms, wiring and console logic on the simulated machine in virtual time. Modal boxes
// and the file dialog are answered as they open; supervisor ticks are the PathTimer's own
// timeout signal, each followed by one interval of machine time.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyleOption>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include <functional>
#include <memory>

#include "console/console.h"
#include "console/ui/console_windows.h"
#include "console/ui/wiring.h"
#include "tests/sim/large_program.h"
#include "vekbus/sim.h"
#include "vekbus/vekbus.h"

namespace {

// Answers each modal box as it opens: records a message box's text and presses OK, or the
// chosen answer in the homing question; picks programFile in the file dialog.
class BoxAnswerer : public QObject {
 public:
  BoxAnswerer() {
    timer_.setInterval(2);
    connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::Answer);
    timer_.start();
  }

  QStringList texts;      // every message box, in order
  QStringList questions;  // boxes offering Yes, No and Cancel
  QString questionTitle;
  QMessageBox::StandardButton questionAnswer = QMessageBox::No;
  std::function<void()> afterQuestion;  // runs once the question has been answered
  QString programFile;
  int dialogs = 0;
  bool messagesByOperator = false;  // leave message boxes to the test's own input

 private:
  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      const auto question = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      if (box->standardButtons() == question) {
        questions << box->text();
        questionTitle = box->windowTitle();
        box->button(questionAnswer)->click();
        if (afterQuestion) QTimer::singleShot(0, afterQuestion);
      } else if (!messagesByOperator) {
        texts << box->text();
        box->button(QMessageBox::Ok)->click();
      }
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      ++dialogs;
      dialog->selectFile(programFile);
      static_cast<QDialog*>(dialog)->accept();
    }
  }

  QTimer timer_;
};

// The windows, the console logic reading machine/'s configuration, and the events wired.
struct Rig {
  explicit Rig(bool instantMoves = false, const QString& configDir = TANDO_MACHINE_DIR) {
    vekbus::SimConfig sim;
    sim.clock = vekbus::Clock::Virtual;
    sim.instantMoves = instantMoves;
    vekbus::SimConfigure(sim);
    console = std::make_unique<Console>(&windows, configDir.toStdString());
    wiring = WireEvents(windows, *console);
    windows.ControlsChanged(console->controls());
  }
  ~Rig() {
    wiring.reset();
    if (console->networkOpen()) VekShutdown();
  }

  Ui::TMainForm& ui() { return windows.MainForm.ui; }
  const RunState& run() const { return console->session().run; }

  // OK on the caution notice; then the StartupTimer's tick runs start-up: the timer's own
  // when waitForTimer (half a second), else its timeout signal at once.
  bool StartUp(QMessageBox::StandardButton homing, bool waitForTimer = false) {
    boxes.questionAnswer = homing;
    if (windows.WarningForm.isVisible()) {
      QTest::mouseClick(windows.WarningForm.ui.OKButton, Qt::LeftButton);
    }
    if (!waitForTimer) QMetaObject::invokeMethod(&windows.MainForm.StartupTimer, "timeout");
    (void)QTest::qWaitFor([&] { return console->controls().PathTimer.enabled || windows.MainForm.closed(); },
                    5000);
    return console->controls().PathTimer.enabled;
  }

  // Start-up without homing, then all servos on and one tick: the controls are enabled.
  bool StartReady() {
    if (!StartUp(QMessageBox::No)) return false;
    QTest::mouseClick(ui().AllOnButton, Qt::LeftButton);
    Tick();
    return Activate() && ui().StartButton->isEnabled();
  }

  // Focus and keyboard shortcuts need the main window active; the offscreen platform
  // does not hand activation back after a modal box closes.
  bool Activate() {
    windows.MainForm.activateWindow();
    return QTest::qWaitForWindowActive(&windows.MainForm);
  }

  void Tick() {
    QMetaObject::invokeMethod(&windows.MainForm.PathTimer, "timeout");
    vekbus::SimAdvance(console->controls().PathTimer.intervalMs / 1000.0);
  }

  bool TickUntil(const std::function<bool()>& done, int maxTicks = 3000) {
    for (int i = 0; i < maxTicks && !done(); ++i) Tick();
    return done();
  }

  QString Program(const QByteArray& text) {
    const QString path = dir.filePath("program.txt");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
  }

  BoxAnswerer boxes;
  QTemporaryDir dir;
  ConsoleWindows windows;
  std::unique_ptr<Console> console;
  std::unique_ptr<QObject> wiring;
};

// machine/'s two files copied into dir, the configuration with each change's first text
// replaced by its second; returns dir's path.
QString MachineFiles(const QTemporaryDir& dir, const QList<QPair<QByteArray, QByteArray>>& changes) {
  for (const QString name : {"tando.ini", "tando.tll"}) {
    QFile from(QString(TANDO_MACHINE_DIR) + "/" + name);
    if (!from.open(QIODevice::ReadOnly)) return {};
    QByteArray text = from.readAll();
    if (name == "tando.ini") {
      for (const auto& [was, now] : changes) {
        if (!text.contains(was)) return {};
        text.replace(was, now);
      }
    }
    QFile to(dir.filePath(name));
    if (!to.open(QIODevice::WriteOnly) || to.write(text) != text.size()) return {};
  }
  return dir.path();
}

// Acknowledges every message box as an operator would, with real input on the box's
// window: a key ("Return", "Space", "Escape"), "click" on OK, or "close" (the window
// manager's close request). A box that is still open two seconds after its input is
// hidden by the test instead and counts as hung, so a swallowed input fails the test
// rather than hanging it.
class Operator : public QObject {
 public:
  explicit Operator(const QString& input) : input_(input) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &Operator::Look);
    timer_.start();
  }

  QStringList texts;  // every box, in order
  bool hung = false;

 private:
  // The input is repeated while the box stays open, so that one press that reached the box
  // before it could take it (a loaded machine) is no hang; a watch that swallows input
  // swallows every repeat.
  void Look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->standardButtons() != QMessageBox::Ok) return;
    if (!box->isVisible() || !box->windowHandle()) return;
    if (box != acted_) {
      acted_ = box;
      texts << box->text();
      since_.start();
      lastTry_.start();
      Acknowledge(box);
    } else if (since_.elapsed() > 5000) {
      hung = true;
      box->hide();  // ends its loop without a close event, which a watch could take
    } else if (lastTry_.elapsed() > 250) {
      lastTry_.start();
      Acknowledge(box);
    }
  }

  void Acknowledge(QMessageBox* box) {
    QWindow* window = box->windowHandle();
    if (input_ == "click") {
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      QTest::mouseClick(window, Qt::LeftButton, {}, ok->mapTo(box, ok->rect().center()));
    } else if (input_ == "close") {
      QCloseEvent close;
      QApplication::sendEvent(window, &close);
    } else {
      const int key = QMetaEnum::fromType<Qt::Key>().keyToValue(("Key_" + input_).toLatin1());
      QTest::keyClick(window, static_cast<Qt::Key>(key));
    }
  }

  QString input_;
  QPointer<QMessageBox> acted_;
  QElapsedTimer since_;
  QElapsedTimer lastTry_;
  QTimer timer_;
};

// Where a control draws its caption and how much room the caption needs there; an empty
// room for a control without a caption.
struct CaptionFit {
  QRect room;
  QRect needed;
};

CaptionFit FitOfCaption(QWidget* widget) {
  widget->ensurePolished();
  QStyle* style = widget->style();
  const QFontMetrics metrics = widget->fontMetrics();
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                      -label->margin(), -label->margin());
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    return {room, metrics.boundingRect(room, flags, label->text())};
  }
  if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    if (box->title().isEmpty()) return {};
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = box->alignment();
    const QRect room = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    return {room, metrics.boundingRect(room, Qt::AlignCenter, box->title())};
  }
  auto* button = qobject_cast<QAbstractButton*>(widget);
  if (!button || button->text().isEmpty() || qobject_cast<QToolButton*>(widget)) return {};
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
  if (qobject_cast<QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
  QRect room = style->subElementRect(contents, &option, button);
  if (contents == QStyle::SE_PushButtonContents && !button->icon().isNull()) {
    room.setLeft(room.left() + button->iconSize().width() + 4);  // the icon and its gap
  }
  return {room, metrics.boundingRect(room, Qt::AlignCenter, button->text())};
}

int PixelSize(QWidget* widget) {
  widget->ensurePolished();
  return widget->font().pixelSize();
}

}  // namespace

class WindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void windowsAtStart();
  void escapeEndsProgram();
  void captionsAreWhole();
  void startupHomesAndReachesSupervisor();
  void keyPressAbortsHoming();
  void homingPollLetsNoOtherInputThrough();
  void homingFailureIsAcknowledged_data();
  void homingFailureIsAcknowledged();
  void positionsShowWhole_data();
  void positionsShowWhole();
  void programRunFollowsListing();
  void largeProgramOpensScrollsAndRuns();
  void messagesAppearInBoxes();
  void keyboardFollowsReadingOrder();
  void spinnersStopAtTheirLimits_data();
  void spinnersStopAtTheirLimits();
  void jogButtonsPressAndRelease_data();
  void jogButtonsPressAndRelease();
  void heldJogStopsWhenTheButtonLosesTheMouse();
  void enterPressesExecuteAfterFirstClick();
  void editedValuesReachTheConsole();
};

void WindowsTest::windowsAtStart() {
  Rig rig;
  TMainForm& main = rig.windows.MainForm;
  QVERIFY(main.isVisible());
  QCOMPARE(main.objectName(), QString("MainForm"));
  QCOMPARE(main.windowTitle(), QString("Quorvel CNC"));
  QCOMPARE(main.size(), QSize(632, 357));
  QCOMPARE(main.minimumSize(), main.maximumSize());
  QVERIFY(!main.PathTimer.isActive());
  QCOMPARE(main.PathTimer.interval(), 250);
  QVERIFY(!main.StartupTimer.isActive());
  QCOMPARE(main.StartupTimer.interval(), 500);

  // Each control under its own name with its class, caption, hint and initial state.
  struct Expected {
    const char* name;
    const char* className;
    const char* text;
    const char* hint;
    bool enabled;
  };
  const Expected controls[] = {
      {"Label1", "QLabel", "X", "", true},
      {"XPosEdit", "QLineEdit", "  0.0000", "", true},
      {"MachineRB", "QRadioButton", "Machine", "", true},
      {"ProgramRB", "QRadioButton", "Program", "", true},
      {"XOrgButton", "QPushButton", "Set X Origin", "", true},
      {"SetOrgButton", "QPushButton", "Set All", "", true},
      {"AllOnButton", "QPushButton", "All ON", "", true},
      {"AllOffButton", "QPushButton", "All OFF", "", true},
      {"ZOnCB", "QCheckBox", "Z Servo ON", "", true},
      {"JogGroupBox", "QGroupBox", "Jog Control", "", true},
      {"XPlusButton", "JogButton", "X+", "", false},
      {"ZMinusButton", "JogButton", "Z-", "", false},
      {"FeedrateEdit", "QLineEdit", "100%", "", true},
      {"RapidEdit", "QLineEdit", "100%", "", true},
      {"ToolNumEdit", "QLineEdit", "1", "Use M06 to change tool", true},
      {"ToolLenEdit", "QLineEdit", "0.0", "Use G43 to change tool offset", true},
      {"ContouringCB", "QCheckBox", "Contouring", "Allows merging of segments into a continuous motion", true},
      {"ImmediateEdit", "ManualLineEdit", "", "Manually enter a line of G-Code", true},
      {"ExecuteButton", "QPushButton", "Execute", "Execute manual G-Code entry", true},
      {"FeedholdButton", "QPushButton", "Feed Hold", "Pause the motion", true},
      {"ResumeButton", "QPushButton", "Resume Motion", "", true},
      {"AbortButton", "QPushButton", "Abort Motion", "", true},
      {"StartButton", "QPushButton", "Start G-Code ", "", true},
      {"StepButton", "QPushButton", "Step", "Execute the highlighted line of G-Code", true},
      {"StopButton", "QPushButton", "Stop Next", "Stop at the next G-Code block", true},
      {"OpenButton", "QPushButton", "Open G-Code", "", true},
      {"ResetButton", "QPushButton", "Reset G-Code", "", true},
      {"GList", "ListingBox", "", "", true},  // takes no selection, but scrolls
      {"HelpButton", "QPushButton", "Help", "", true},
      {"BitBtn1", "QPushButton", "Exit", "", true},
  };
  for (const Expected& e : controls) {
    auto* widget = main.findChild<QWidget*>(e.name);
    QVERIFY2(widget, e.name);
    QCOMPARE(widget->metaObject()->className(), e.className);
    const QVariant text = widget->property(widget->inherits("QGroupBox") ? "title" : "text");
    QCOMPARE(text.toString(), QString(e.text));
    QCOMPARE(widget->toolTip(), QString(e.hint));
    QVERIFY2(widget->isEnabled() == e.enabled, e.name);
  }
  QVERIFY(rig.ui().ProgramRB->isChecked());
  QVERIFY(!rig.ui().XOnCB->isChecked());
  QVERIFY(!rig.ui().ContouringCB->isChecked());
  QVERIFY(rig.ui().XPosEdit->isReadOnly());
  QVERIFY(rig.ui().XPosEdit->styleSheet().contains("c0c0c0"));  // servo off: silver
  QCOMPARE(rig.ui().XOnCB->layoutDirection(), Qt::RightToLeft);  // text on the left
  QCOMPARE(rig.ui().ContouringCB->layoutDirection(), Qt::RightToLeft);
  QCOMPARE(rig.ui().JogTrackBar->minimum(), 0);
  QCOMPARE(rig.ui().JogTrackBar->maximum(), 40);
  QCOMPARE(rig.ui().JogTrackBar->value(), 20);
  QCOMPARE(rig.ui().FeedrateUD->maximum(), 40);
  QCOMPARE(rig.ui().RapidUD->maximum(), 10);
  QCOMPARE(PixelSize(rig.ui().XPosEdit), 32);
  QVERIFY(rig.ui().XPosEdit->font().bold());
  QCOMPARE(PixelSize(rig.ui().ZMinusButton), 16);
  QCOMPARE(PixelSize(rig.ui().ImmediateEdit), 13);

  // The caution notice: on top, without title-bar buttons, its text as it must read.
  TWarningForm& notice = rig.windows.WarningForm;
  QVERIFY(notice.isVisible());
  QCOMPARE(notice.windowTitle(), QString("   "));
  QVERIFY(notice.windowFlags() & Qt::WindowStaysOnTopHint);
  QVERIFY(!(notice.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowMinMaxButtonsHint)));
  const QStringList lines = notice.ui.WarningMemo->toPlainText().split('\n');
  QCOMPARE(lines.first(), QString(40, ' ') + "CAUTION");
  QStringList body;
  for (const QString& line : lines.mid(1)) {
    QVERIFY(line.startsWith(' ') && !line.startsWith("  "));
    body << line.mid(1);
  }
  QVERIFY(body.join(' ').startsWith("This program is provided by Halbrook as an example only,"));
  QVERIFY(body.join(' ').endsWith("take sole responsibility for any liabilities resulting from its use."));

  // The homing notice: hidden, borderless, 308 x 90.
  THomeForm& homing = rig.windows.HomeForm;
  QVERIFY(!homing.isVisible());
  QVERIFY(homing.windowFlags() & Qt::FramelessWindowHint);
  QCOMPARE(homing.size(), QSize(308, 90));
  QCOMPARE(homing.ui.Label1->text(), QString("Homing In Progress"));
  QCOMPARE(homing.ui.Label2->text(), QString("Hit any key or mouse button to abort..."));
}

// Every caption of every window fits where its control draws it.
void WindowsTest::captionsAreWhole() {
  Rig rig;
  rig.windows.HomeForm.show();
  QStringList clipped;
  for (QWidget* window : {static_cast<QWidget*>(&rig.windows.MainForm),
                          static_cast<QWidget*>(&rig.windows.WarningForm),
                          static_cast<QWidget*>(&rig.windows.HomeForm)}) {
    for (QWidget* control : window->findChildren<QWidget*>()) {
      const CaptionFit fit = FitOfCaption(control);
      if (!fit.room.isEmpty() && !fit.room.contains(fit.needed)) {
        clipped << QString("%1: needs %2x%3, has %4x%5")
                       .arg(control->objectName())
                       .arg(fit.needed.width()).arg(fit.needed.height())
                       .arg(fit.room.width()).arg(fit.room.height());
      }
    }
  }
  QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join("; ")));
}

// Esc presses Exit before start-up: the window closes without the network ever opening.
void WindowsTest::escapeEndsProgram() {
  Rig rig;
  QVERIFY(rig.Activate());
  QSignalSpy closing(&rig.windows.MainForm, &TMainForm::Closing);
  QTest::keyClick(&rig.windows.MainForm, Qt::Key_Escape);
  QCOMPARE(closing.count(), 1);
  QVERIFY(rig.windows.MainForm.closed());
  QVERIFY(!rig.windows.MainForm.isVisible());
  QCOMPARE(rig.console->controllerCount(), 0);
  QVERIFY(rig.boxes.texts.isEmpty());
}

// OK runs start-up on the StartupTimer's tick; Yes homes the machine while the homing
// notice shows; the supervisor then runs on PathTimer. Esc ends the program and shuts the
// network down.
void WindowsTest::startupHomesAndReachesSupervisor() {
  Rig rig(/*instantMoves=*/false);
  bool noticeShownWhileHoming = false;
  Qt::CursorShape cursorWhileHoming = Qt::ArrowCursor;
  rig.boxes.afterQuestion = [&] {
    noticeShownWhileHoming = rig.windows.HomeForm.isVisible() && rig.windows.inputWatchArmed();
    if (QApplication::overrideCursor()) cursorWhileHoming = QApplication::overrideCursor()->shape();
  };
  QVERIFY(!rig.windows.MainForm.StartupTimer.isActive());
  QTest::mouseClick(rig.windows.WarningForm.ui.OKButton, Qt::LeftButton);
  QVERIFY(!rig.windows.WarningForm.isVisible());
  QVERIFY(rig.windows.MainForm.StartupTimer.isActive());
  QVERIFY(!rig.console->networkOpen());  // nothing before the timer's tick
  QVERIFY(rig.StartUp(QMessageBox::Yes, /*waitForTimer=*/true));
  QCOMPARE(rig.boxes.texts, QStringList{"Please turn on Servo Controller Power"});
  QCOMPARE(rig.boxes.questions, QStringList{"Do you want to execute the homing procedure?"});
  // Blank: the windowing system would show the program's name for an empty title.
  QVERIFY(!rig.boxes.questionTitle.isEmpty() && rig.boxes.questionTitle.trimmed().isEmpty());
  QVERIFY(noticeShownWhileHoming);
  QCOMPARE(cursorWhileHoming, Qt::BusyCursor);  // arrow with hourglass
  QVERIFY(!QApplication::overrideCursor());
  QCOMPARE(rig.run().homed, 1);
  QVERIFY(!rig.windows.HomeForm.isVisible());
  QVERIFY(!rig.windows.inputWatchArmed());
  QVERIFY(!rig.windows.MainForm.StartupTimer.isActive());
  QVERIFY(rig.windows.MainForm.PathTimer.isActive());
  QCOMPARE(rig.windows.MainForm.PathTimer.interval(), 333);  // bufsize 30, pfreq 30
  QVERIFY(rig.ui().XOnCB->isChecked() && rig.ui().YOnCB->isChecked() && rig.ui().ZOnCB->isChecked());
  QCOMPARE(rig.ui().XPosEdit->styleSheet(), QString());  // servo on: the window colour

  // The supervisor's tick shows the machine just inside its upper limits.
  QVERIFY(rig.TickUntil([&] { return rig.ui().StartButton->isEnabled(); }, 10));
  rig.ui().MachineRB->click();
  rig.Tick();
  // 0.1 inside the limits: 11.9 x 2000 in single precision is 23799.9992, within rounding
  // of a whole count, so X stands at 23800 counts.
  QCOMPARE(rig.ui().XPosEdit->text(), QString(" 11.9000"));
  QCOMPARE(rig.ui().ZPosEdit->text(), QString("  0.4000"));

  QVERIFY(rig.console->networkOpen());
  QVERIFY(rig.Activate());
  QTest::keyClick(&rig.windows.MainForm, Qt::Key_Escape);
  QVERIFY(rig.windows.MainForm.closed());
  QVERIFY(!rig.console->networkOpen());
  QVERIFY(!rig.windows.MainForm.PathTimer.isActive());
}

// Any key during homing aborts it: the key never reaches the focused control, no message
// is shown and the program closes.
void WindowsTest::keyPressAbortsHoming() {
  Rig rig;
  rig.ui().ImmediateEdit->setFocus();
  // Homing's first poll discards older presses, so keep pressing until it gives up.
  QTimer typist;
  typist.setInterval(1);
  QObject::connect(&typist, &QTimer::timeout, [&] { QTest::keyClick(rig.ui().ImmediateEdit, Qt::Key_A); });
  rig.boxes.afterQuestion = [&] { typist.start(); };
  QObject::connect(&rig.windows.MainForm, &TMainForm::Closing, &typist, &QTimer::stop);
  QVERIFY(!rig.StartUp(QMessageBox::Yes));
  QVERIFY(rig.windows.MainForm.closed());
  QCOMPARE(rig.run().homed, 0);
  QCOMPARE(rig.ui().ImmediateEdit->text(), QString());
  QCOMPARE(rig.boxes.texts, QStringList{"Please turn on Servo Controller Power"});
  QVERIFY(!rig.console->networkOpen());
}

// While homing polls, the wheel is no abort, but it must not reach a control either: a
// turn over the track bar would change the speed of the searches still to come.
void WindowsTest::homingPollLetsNoOtherInputThrough() {
  Rig rig;
  QSlider* bar = rig.ui().JogTrackBar;
  const auto turnWheel = [bar] {
    const QPointF at = QRectF(bar->rect()).center();
    QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
  };
  turnWheel();  // unwatched, the wheel moves the bar
  const int position = bar->value();
  QVERIFY(position != 20);
  QCOMPARE(rig.console->controls().JogTrackBar.position, position);

  QVERIFY(!rig.windows.PollInput());  // homing's first poll arms the watch
  turnWheel();
  QVERIFY(!rig.windows.PollInput());
  QCOMPARE(bar->value(), position);
  QCOMPARE(rig.console->controls().JogTrackBar.position, position);
}

void WindowsTest::homingFailureIsAcknowledged_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("message");
  const char* failed = "Homing procedure failed!";
  for (const char* input : {"Return", "Space", "Escape", "click", "close"}) {
    QTest::addRow("servo trips, %s", input) << "servo" << input << failed;
  }
  QTest::newRow("controller silent, Return") << "silent" << "Return" << "VEK Communications Error!";
  QTest::newRow("controller silent, click") << "silent" << "click" << "VEK Communications Error!";
}

// A failure during homing shows its message while homing's watch is armed: the operator
// must be able to acknowledge it with the keyboard, the mouse or the window's close
// request, after which the program closes. An error limit of one count trips Z's servo as
// soon as its search moves (fast enough to lag by more than a count); a silent Z
// controller stops the network.
void WindowsTest::homingFailureIsAcknowledged() {
  QFETCH(QString, fault);
  QFETCH(QString, input);
  QFETCH(QString, message);
  QTemporaryDir machine;
  const QString dir = MachineFiles(machine, {{"zel: 4000", "zel: 1"}, {"zmaxvel: 1.0", "zmaxvel: 4.0"}});
  QVERIFY(!dir.isEmpty());
  Rig rig(/*instantMoves=*/false, fault == "servo" ? dir : QString(TANDO_MACHINE_DIR));
  rig.boxes.messagesByOperator = true;
  if (fault == "silent") rig.boxes.afterQuestion = [] { vekbus::SimSetSilent(3, true); };
  Operator person(input);

  QVERIFY(!rig.StartUp(QMessageBox::Yes));
  QVERIFY2(!person.hung, qPrintable(person.texts.join('|')));
  QCOMPARE(person.texts.first(), QString("Please turn on Servo Controller Power"));
  QCOMPARE(person.texts.last(), message);
  QVERIFY(rig.windows.MainForm.closed());
  QVERIFY(!rig.windows.inputWatchArmed());
  QCOMPARE(rig.run().homed, 0);
}

void WindowsTest::positionsShowWhole_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<double>("value");
  QTest::newRow("-1234.567") << "%8.3f" << -1234.567;
  QTest::newRow("-99999.999") << "%8.3f" << -99999.999;
  QTest::newRow("-89.9999") << "%8.4f" << -89.9999;
  QTest::newRow("-99999.9999") << "%8.4f" << -99999.9999;
}

// A position wider than its display still shows whole, sign included, on every display;
// the form's font size returns with narrower values.
void WindowsTest::positionsShowWhole() {
  QFETCH(QString, format);
  QFETCH(double, value);
  Rig rig;
  Controls wide = rig.console->controls();
  std::snprintf(wide.XPosEdit.text, sizeof wide.XPosEdit.text, format.toLatin1(), value);
  std::snprintf(wide.ZPosEdit.text, sizeof wide.ZPosEdit.text, format.toLatin1(), 1.0);
  rig.windows.ControlsChanged(wide);
  for (QLineEdit* edit : {rig.ui().XPosEdit, rig.ui().YPosEdit, rig.ui().ZPosEdit}) {
    // With the caret at the end the edit scrolls as far as its text requires.
    edit->end(false);
    edit->grab();
    const int middle = edit->height() / 2;
    QVERIFY2(edit->cursorPositionAt({0, middle}) == 0, qPrintable(edit->text()));
    QVERIFY2(edit->cursorPositionAt({edit->width() - 1, middle}) == edit->text().size(),
             qPrintable(edit->text()));
    QVERIFY(edit->font().bold());
    QCOMPARE(PixelSize(edit), PixelSize(rig.ui().XPosEdit));
  }
  QCOMPARE(rig.ui().XPosEdit->text(), QString::asprintf(format.toLatin1(), value));
  QVERIFY(rig.ui().XPosEdit->text().startsWith('-'));
  QVERIFY(PixelSize(rig.ui().XPosEdit) >= 16);

  rig.windows.ControlsChanged(rig.console->controls());
  QCOMPARE(PixelSize(rig.ui().XPosEdit), 32);
  QCOMPARE(rig.ui().XPosEdit->styleSheet(), rig.ui().YPosEdit->styleSheet());
}

// A program loaded through the file dialog and run: the listing keeps the current line in
// its fourth row and the X display moves with the machine.
void WindowsTest::programRunFollowsListing() {
  Rig rig;
  QVERIFY(rig.StartReady());
  rig.boxes.texts.clear();
  QByteArray text = "F60\n";
  for (int i = 1; i <= 10; ++i) text += "G01 X" + QByteArray::number(i * 0.05) + "\n";
  rig.boxes.programFile = rig.Program(text);
  QTest::mouseClick(rig.ui().OpenButton, Qt::LeftButton);
  QCOMPARE(rig.boxes.dialogs, 1);
  ListingBox* listing = rig.ui().GList;
  QCOMPARE(listing->rowCount(), 7);
  QCOMPARE(listing->selectedRow(), 0);
  QCOMPARE(listing->rowText(0), QString("F60"));
  QCOMPARE(listing->rowText(6), QString("G01 X0.3"));

  QTest::mouseClick(rig.ui().StartButton, Qt::LeftButton);
  QVERIFY(!rig.ui().StartButton->isEnabled());
  QVERIFY(!rig.ui().OpenButton->isEnabled());
  QStringList xShown;
  bool listingFollowed = true;
  const bool ended = rig.TickUntil([&] {
    const ProgramBuffer& program = rig.console->session().program;
    if (xShown.isEmpty() || xShown.last() != rig.ui().XPosEdit->text()) {
      xShown << rig.ui().XPosEdit->text();
    }
    if (program.currentLine < program.lineCount) {
      const int row = std::min(program.currentLine, 3);
      listingFollowed = listingFollowed && listing->selectedRow() == row &&
                        listing->rowText(row) == QString(program.Line(program.currentLine));
    }
    return rig.run().programRunning == 0 && rig.run().motionState == 0;
  });
  QVERIFY(ended);
  QVERIFY(listingFollowed);
  QCOMPARE(rig.console->session().program.currentLine, 11);
  QVERIFY2(xShown.size() > 5, qPrintable(xShown.join('|')));
  QCOMPARE(xShown.last(), QString("  0.5000"));
  QVERIFY2(rig.boxes.texts.isEmpty(), qPrintable(rig.boxes.texts.join('|')));
  QVERIFY(rig.TickUntil([&] { return rig.ui().StartButton->isEnabled(); }, 3));
  QVERIFY(rig.ui().OpenButton->isEnabled());
}

// A finishing program of 200 MB, generated here: it loads a slice per LoadTimer tick with
// Open and Start disabled meanwhile, the listing's scroll bar dragged to its end shows the
// program's last lines at once, and Start runs the first blocks, the listing back on them.
void WindowsTest::largeProgramOpensScrollsAndRuns() {
  Rig rig;
  QVERIFY(rig.StartReady());
  rig.boxes.texts.clear();
  const QString path = rig.dir.filePath("large.nc");
  LargeProgramFacts facts;
  QVERIFY(WriteLargeProgram(path.toStdString(), 200000000, &facts));
  rig.boxes.programFile = path;
  QElapsedTimer clock;
  clock.start();
  QTest::mouseClick(rig.ui().OpenButton, Qt::LeftButton);
  QVERIFY(rig.console->loading());
  QVERIFY(!rig.ui().OpenButton->isEnabled());
  QVERIFY(!rig.ui().StartButton->isEnabled());
  QVERIFY(QTest::qWaitFor([&] { return !rig.console->loading(); }, 60000));
  qInfo("200 MB program loaded %lld ms after Open", static_cast<long long>(clock.elapsed()));
  QFile::remove(path);  // the program is the console's own copy from here on
  QVERIFY2(rig.boxes.texts.isEmpty(), qPrintable(rig.boxes.texts.join('|')));
  QCOMPARE(rig.console->session().program.lineCount, static_cast<int>(facts.lines));
  QVERIFY(rig.ui().StartButton->isEnabled() && rig.ui().OpenButton->isEnabled());
  ListingBox* listing = rig.ui().GList;
  QCOMPARE(listing->rowText(1), QString("N1 G20 G17 M21"));

  // The scroll bar's handle dragged to the bottom of its groove.
  QScrollBar* bar = listing->scrollBar();
  QStyleOptionSlider handle;
  handle.initFrom(bar);
  handle.orientation = Qt::Vertical;
  handle.minimum = bar->minimum();
  handle.maximum = bar->maximum();
  handle.sliderPosition = handle.sliderValue = bar->value();
  handle.pageStep = bar->pageStep();
  const QRect knob = bar->style()->subControlRect(QStyle::CC_ScrollBar, &handle, QStyle::SC_ScrollBarSlider, bar);
  QTest::mousePress(bar, Qt::LeftButton, {}, knob.center());
  QTest::mouseMove(bar, QPoint(knob.center().x(), bar->height() + 40));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(knob.center().x(), bar->height() + 40));
  QVERIFY(listing->peeking());
  QCOMPARE(listing->topLine(), static_cast<int>(facts.lines) - ListingBox::kRows);
  const QStringList shown = listing->peekRows();
  QCOMPARE(shown.size(), ListingBox::kRows);
  QCOMPARE(shown.last(), QString("N%1 M30").arg(facts.lines - 1));
  QCOMPARE(rig.console->session().program.currentLine, 0);  // Start still runs line 1

  QTest::mouseClick(rig.ui().StartButton, Qt::LeftButton);
  QVERIFY(rig.TickUntil([&] { return rig.console->session().program.currentLine >= 6; }, 400));
  QTest::mouseClick(rig.ui().StopButton, Qt::LeftButton);
  QVERIFY(!listing->peeking());
  QCOMPARE(listing->selectedRow(), 3);
  QVERIFY2(listing->rowText(3).startsWith("N"), qPrintable(listing->rowText(3)));
  QVERIFY(rig.TickUntil([&] { return rig.run().motionState == 0 && rig.ui().StartButton->isEnabled(); }, 400));
  QVERIFY(rig.ui().XPosEdit->text() != "  0.0000");
  QVERIFY2(rig.boxes.texts.isEmpty(), qPrintable(rig.boxes.texts.join('|')));
}

// The console's messages reach the operator as modal boxes.
void WindowsTest::messagesAppearInBoxes() {
  Rig rig;
  QVERIFY(rig.StartReady());
  rig.boxes.texts.clear();
  const QString home = QDir::currentPath();
  QDir::setCurrent(rig.dir.path());  // a working directory without tando.pdf

  struct Case {
    const char* action;
    std::function<void()> act;
    const char* message;
  };
  const Case cases[] = {
      {"Abort while idle", [&] { rig.ui().AbortButton->click(); },
       "Click 'Abort' again to terminate motion"},
      {"Step with no program", [&] { rig.ui().StepButton->click(); }, "At end of G-Code program."},
      {"Help without the guide", [&] { rig.ui().HelpButton->click(); },
       "Acrobat Reader or 'tando.pdf' not found"},
      {"Execute a bad line",
       [&] {
         rig.ui().ImmediateEdit->setText("G01 X(");
         rig.ui().ExecuteButton->click();
       },
       "Syntax or data error"},
      {"Open a missing file",
       [&] {
         rig.boxes.programFile = rig.dir.filePath("missing.txt");
         rig.ui().OpenButton->click();
       },
       "Could not open selected G-Code file"},
  };
  for (const Case& c : cases) {
    rig.boxes.texts.clear();
    c.act();
    QVERIFY2(rig.boxes.texts == QStringList{c.message}, c.action);
  }
  QDir::setCurrent(home);
}

// Tab walks the main window in reading order and passes the read-only displays (and the
// mouse-only jog buttons) by; a spinner with the focus steps its override with Up and
// Down, through the console's own handler.
void WindowsTest::keyboardFollowsReadingOrder() {
  Rig rig;
  QVERIFY(rig.StartReady());
  QWindow* window = rig.windows.MainForm.windowHandle();
  rig.ui().XOrgButton->setFocus();
  QStringList visited;
  do {
    visited << QApplication::focusWidget()->objectName();
    QTest::keyClick(window, Qt::Key_Tab);
  } while (QApplication::focusWidget() != rig.ui().XOrgButton && visited.size() < 60);
  const QStringList expected = {
      "XOrgButton", "XOnCB", "YOrgButton", "YOnCB", "ZOrgButton", "ZOnCB",
      "MachineRB",  // the pair of radio buttons is one stop; the arrow keys choose in it
      "SetOrgButton", "AllOnButton", "AllOffButton", "JogTrackBar",
      "ImmediateEdit", "ExecuteButton", "StartButton", "StepButton", "StopButton",
      "ResetButton", "OpenButton",
      "FeedrateUD", "RapidUD", "ContouringCB", "FeedholdButton", "ResumeButton",
      "AbortButton", "HelpButton", "BitBtn1"};
  QCOMPARE(visited.join(" "), expected.join(" "));

  struct Step {
    UpDown* spinner;
    Qt::Key key;
    const char* feed;
    const char* rapid;
  };
  const Step steps[] = {
      {rig.ui().FeedrateUD, Qt::Key_Up, "110%", "100%"},
      {rig.ui().FeedrateUD, Qt::Key_Down, "100%", "100%"},
      {rig.ui().FeedrateUD, Qt::Key_Down, "90%", "100%"},
      {rig.ui().RapidUD, Qt::Key_Up, "90%", "100%"},  // already at its top
      {rig.ui().RapidUD, Qt::Key_Down, "90%", "90%"},
  };
  const Controls& logic = rig.console->controls();
  for (const Step& step : steps) {
    step.spinner->setFocus();
    QTest::keyClick(window, step.key);
    QCOMPARE(rig.ui().FeedrateEdit->text(), QString(step.feed));
    QCOMPARE(rig.ui().RapidEdit->text(), QString(step.rapid));
    QCOMPARE(QString(logic.FeedrateEdit.text), QString(step.feed));
    QCOMPARE(QString(logic.RapidEdit.text), QString(step.rapid));
  }
  QCOMPARE(rig.console->session().interp.feedOverride, 90);
  QCOMPARE(rig.console->session().interp.rapidOverride, 90);
}

void WindowsTest::spinnersStopAtTheirLimits_data() {
  QTest::addColumn<QString>("spinner");
  QTest::addColumn<QString>("display");
  QTest::addColumn<bool>("up");
  QTest::addColumn<QString>("atLimit");
  QTest::newRow("feed up") << "FeedrateUD" << "FeedrateEdit" << true << "400%";
  QTest::newRow("feed down") << "FeedrateUD" << "FeedrateEdit" << false << "10%";
  QTest::newRow("rapid up") << "RapidUD" << "RapidEdit" << true << "100%";
  QTest::newRow("rapid down") << "RapidUD" << "RapidEdit" << false << "10%";
}

// Clicking on past either end changes nothing: the override stays at the limit.
void WindowsTest::spinnersStopAtTheirLimits() {
  QFETCH(QString, spinner);
  QFETCH(QString, display);
  QFETCH(bool, up);
  QFETCH(QString, atLimit);
  Rig rig;
  auto* upDown = rig.windows.MainForm.findChild<UpDown*>(spinner);
  auto* edit = rig.windows.MainForm.findChild<QLineEdit*>(display);
  QSignalSpy clicks(upDown, &UpDown::Clicked);
  QToolButton* button = up ? upDown->upButton() : upDown->downButton();
  for (int i = 0; i < 45; ++i) QTest::mouseClick(button, Qt::LeftButton);
  QCOMPARE(edit->text(), atLimit);
  QCOMPARE(upDown->position(), up ? upDown->maximum() : upDown->minimum());
  QCOMPARE(clicks.count(), std::abs(upDown->position() - 10));  // one per real step
  const int overrideNow = display == "FeedrateEdit" ? rig.console->session().interp.feedOverride
                                                    : rig.console->session().interp.rapidOverride;
  QCOMPARE(QString::number(overrideNow) + "%", atLimit);
}

void WindowsTest::jogButtonsPressAndRelease_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("jogState");
  QTest::addColumn<int>("axis");
  QTest::addColumn<int>("direction");
  QTest::newRow("X+") << "XPlusButton" << 6 << 1 << +1;
  QTest::newRow("X-") << "XMinusButton" << 7 << 1 << -1;
  QTest::newRow("Y+") << "YPlusButton" << 8 << 2 << +1;
  QTest::newRow("Y-") << "YMinusButton" << 9 << 2 << -1;
  QTest::newRow("Z+") << "ZPlusButton" << 10 << 3 << +1;
  QTest::newRow("Z-") << "ZMinusButton" << 11 << 3 << -1;
}

// Press jogs the axis its way; release (of either button of the axis) stops it.
void WindowsTest::jogButtonsPressAndRelease() {
  QFETCH(QString, button);
  QFETCH(int, jogState);
  QFETCH(int, axis);
  QFETCH(int, direction);
  Rig rig;
  QVERIFY(rig.StartReady());
  auto* jog = rig.windows.MainForm.findChild<JogButton*>(button);
  vekbus::AxisView before{}, moved{};
  vekbus::SimGetAxis(axis, &before);
  QTest::mousePress(jog, Qt::LeftButton);
  QCOMPARE(rig.run().motionState, jogState);
  rig.Tick();
  vekbus::SimGetAxis(axis, &moved);
  QVERIFY((moved.actual - before.actual) * direction > 0);
  QTest::mouseRelease(jog, Qt::LeftButton);
  QCOMPARE(rig.run().motionState, 5);  // stopping
  QVERIFY(rig.TickUntil([&] { return rig.run().motionState == 0; }, 20));
}

// A held jog button that loses the mouse stops its jog: focus moving away, or a message
// box opening. A right-button press jogs as well.
void WindowsTest::heldJogStopsWhenTheButtonLosesTheMouse() {
  Rig rig;
  QVERIFY(rig.StartReady());
  JogButton* jog = rig.ui().YPlusButton;
  QTest::mousePress(jog, Qt::RightButton);
  QCOMPARE(rig.run().motionState, 8);
  rig.ui().ImmediateEdit->setFocus();
  QCOMPARE(rig.run().motionState, 5);
  QVERIFY(!jog->held());
  QVERIFY(rig.TickUntil([&] { return rig.run().motionState == 0; }, 20));

  QTest::mousePress(jog, Qt::LeftButton);
  QCOMPARE(rig.run().motionState, 8);
  SimpleMsgBox("Turn on spindle");
  QCOMPARE(rig.boxes.texts.last(), QString("Turn on spindle"));
  QCOMPARE(rig.run().motionState, 5);
  QVERIFY(!jog->held());
}

// The first click into the manual line selects its text and makes Execute the default
// button; Enter then executes the line.
void WindowsTest::enterPressesExecuteAfterFirstClick() {
  Rig rig;
  QVERIFY(rig.StartReady());
  ManualLineEdit* line = rig.ui().ImmediateEdit;
  line->setText("G00 X0.5");
  QTest::keyClick(&rig.windows.MainForm, Qt::Key_Return);  // no default button yet
  QCOMPARE(rig.run().motionState, 0);

  line->clearFocus();
  QTest::mouseClick(line, Qt::LeftButton);
  QCOMPARE(line->selectedText(), QString("G00 X0.5"));
  QCOMPARE(rig.windows.MainForm.defaultButton(), rig.ui().ExecuteButton);
  QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(5, 5));  // a second click only places the caret
  QVERIFY(!line->hasSelectedText());

  QTest::keyClick(line, Qt::Key_Return);
  QCOMPARE(rig.run().motionState, 3);  // the rapid move runs
  QVERIFY(!rig.ui().ExecuteButton->isEnabled());
  QVERIFY(rig.TickUntil([&] { return rig.run().motionState == 0; }, 50));
  rig.ui().MachineRB->click();
  QVERIFY(rig.TickUntil([&] { return rig.ui().XPosEdit->text() == "  0.5000"; }, 3));
}

// What the operator sets in the window is what the console logic works with.
void WindowsTest::editedValuesReachTheConsole() {
  Rig rig;
  QVERIFY(rig.StartReady());
  const Controls& logic = rig.console->controls();
  rig.ui().JogTrackBar->setValue(7);
  QCOMPARE(logic.JogTrackBar.position, 7);
  QTest::mouseClick(rig.ui().ContouringCB, Qt::LeftButton);
  QVERIFY(logic.ContouringCB.checked);
  QTest::mouseClick(rig.ui().MachineRB, Qt::LeftButton);
  QVERIFY(logic.MachineRB.checked && !logic.ProgramRB.checked);
  QTest::keyClicks(rig.ui().ImmediateEdit, "G00 X1");
  QCOMPARE(logic.ImmediateEdit.text, std::string("G00 X1"));

  QTest::mouseClick(rig.ui().YOnCB, Qt::LeftButton);  // Y servo off
  QVERIFY(!logic.YOnCB.checked);
  QCOMPARE(rig.run().motionState, -1);
  QVERIFY(rig.ui().YPosEdit->styleSheet().contains("c0c0c0"));
  rig.Tick();
  QVERIFY(!rig.ui().XPlusButton->isEnabled());  // the motion controls follow
}

QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
