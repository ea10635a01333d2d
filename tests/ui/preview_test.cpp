// The preview on the offscreen platform: the real windows, wiring and console logic on the
// simulated machine in virtual time, and the check in real tando-sim processes. Every wait
// has a timeout, so a missing or stuck tando-sim fails a test instead of hanging it.
#include <QtTest>

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "console/console.h"
#include "console/ui/console_windows.h"
#include "console/ui/preview_link.h"
#include "console/ui/wiring.h"
#include "vekbus/sim.h"
#include "vekbus/vekbus.h"

namespace {

constexpr int kCheckTimeoutMs = 30000;

// Presses OK in every application-modal message box and picks programFile in the file
// dialog, as they open.
class BoxAnswerer : public QObject {
 public:
  BoxAnswerer() {
    connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        texts << box->text();
        box->button(box->standardButtons() & QMessageBox::No ? QMessageBox::No : QMessageBox::Ok)->click();
      } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        dialog->selectFile(programFile);
        static_cast<QDialog*>(dialog)->accept();
      }
    });
    timer_.start(2);
  }
  QStringList texts;
  QString programFile;

 private:
  QTimer timer_;
};

// Windows, console logic on machine/'s configuration, wiring, and the preview's link.
struct Rig {
  Rig() {
    vekbus::SimConfig sim;
    sim.clock = vekbus::Clock::Virtual;
    vekbus::SimConfigure(sim);
    console = std::make_unique<Console>(&windows, TANDO_MACHINE_DIR);
    wiring = WireEvents(windows, *console);
    link = std::make_unique<PreviewLink>(windows, *console, TANDO_SIM_PATH);
    windows.ControlsChanged(console->controls());
  }
  ~Rig() {
    link.reset();
    wiring.reset();
    if (console->networkOpen()) VekShutdown();
  }

  PreviewWindow& preview() { return link->window(); }

  // Caution notice, start-up without homing, all servos on.
  bool StartReady() {
    QTest::mouseClick(windows.WarningForm.ui.OKButton, Qt::LeftButton);
    QMetaObject::invokeMethod(&windows.MainForm.StartupTimer, "timeout");
    if (!QTest::qWaitFor([&] { return console->controls().PathTimer.enabled; }, 5000)) return false;
    QTest::mouseClick(windows.MainForm.ui.AllOnButton, Qt::LeftButton);
    Tick();
    return windows.MainForm.ui.StartButton->isEnabled();
  }

  void Tick() {
    QMetaObject::invokeMethod(&windows.MainForm.PathTimer, "timeout");
    vekbus::SimAdvance(console->controls().PathTimer.intervalMs / 1000.0);
  }

  QString Write(const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(text);
    return path;
  }

  // Open G-Code with the file dialog answered; true once the check's report is shown.
  bool Open(const QString& path) {
    boxes.programFile = path;
    QSignalSpy reported(link.get(), &PreviewLink::Reported);
    QTest::mouseClick(windows.MainForm.ui.OpenButton, Qt::LeftButton);
    return reported.count() > 0 || reported.wait(kCheckTimeoutMs);
  }

  BoxAnswerer boxes;
  QTemporaryDir dir;
  ConsoleWindows windows;
  std::unique_ptr<Console> console;
  std::unique_ptr<QObject> wiring;
  std::unique_ptr<PreviewLink> link;
};

ToolpathView* View(PreviewWindow& preview, ToolpathView::Kind kind) {
  for (ToolpathView* view : preview.views()) {
    if (view->kind() == kind) return view;
  }
  return nullptr;
}

// How much of colour a pixel holds over the background: 1 drawn fully, fractions where
// an antialiased line covers the pixel in part, 0 for the background or another colour.
double Coverage(QRgb pixel, QRgb colour) {
  const QRgb bg = ToolpathView::kBackground;
  const double d[3] = {double(qRed(colour) - qRed(bg)), double(qGreen(colour) - qGreen(bg)),
                       double(qBlue(colour) - qBlue(bg))};
  const double p[3] = {double(qRed(pixel) - qRed(bg)), double(qGreen(pixel) - qGreen(bg)),
                       double(qBlue(pixel) - qBlue(bg))};
  const double t = (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  double off = 0;  // how far the pixel lies from the blend of the two
  for (int i = 0; i < 3; ++i) off += (p[i] - t * d[i]) * (p[i] - t * d[i]);
  return std::sqrt(off) < 30 ? std::clamp(t, 0.0, 1.0) : 0.0;
}

// The colour drawn within 2 pixels of a point, over at least 40 % of a pixel.
bool DrawnNear(const QImage& image, QPointF at, QRgb colour) {
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const QPoint p(static_cast<int>(std::lround(at.x())) + dx, static_cast<int>(std::lround(at.y())) + dy);
      if (image.rect().contains(p) && Coverage(image.pixel(p), colour) >= 0.4) return true;
    }
  }
  return false;
}

QImage Shot(ToolpathView* view) {
  QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return image.scaled(view->size());  // one pixel per widget unit
}

// The raster finish of the bench programs: 76,000 short feed moves, about 2.4 MB.
QByteArray LargeProgram() {
  QByteArray text = "(raster finish)\nN1 G17 M21\nN2 G00 X0.5000 Y0.5000 Z0.2000\n";
  long n = 3;
  char line[96];
  for (int row = 0; row < 100; ++row) {
    const double y = 0.5 + row * 0.08;
    for (int i = 0; i < 760; ++i) {
      const double x = 0.5 + (row % 2 ? 759 - i : i) * 0.0143;
      const double z = -0.1 - 0.05 * std::sin(x * 1.7) * std::cos(y * 1.3);
      if (i == 0) {
        std::snprintf(line, sizeof line, "N%ld G00 X%.4f Y%.4f\nN%ld G01 Z%.4f F40\n", n, x, y, n + 1, z);
        n += 2;
      } else {
        std::snprintf(line, sizeof line, "N%ld X%.4f Y%.4f Z%.4f\n", n, x, y, z);
        n += 1;
      }
      text += line;
    }
    std::snprintf(line, sizeof line, "N%ld G00 Z0.2000\n", n++);
    text += line;
  }
  std::snprintf(line, sizeof line, "N%ld M30\n", n);
  return text + line;
}

}  // namespace

class PreviewTest : public QObject {
  Q_OBJECT

 private slots:
  void openingShowsThePathWhereItRuns();
  void limitBreachAndRefusalsAreShown();
  void previewComesBackWithF2AndTheListingsMenu();
  void movingWarningsOpenABox();
  void checkThatNeverBeganSaysWhy();
  void runTimedOutSaysTheEstimateStopped();
  void windowAnswersWhileALargeProgramIsChecked();
  void programOnTheCommandLineOpensAfterStartUp();
  void drillingLineShowsTheMoveUnderTheTool();
};

// A feed move along Y = 1 from X 1 to X 5 at Z -0.1, then a rapid to (1, 4): solid where
// the feed runs, dashed along the rapid, nothing elsewhere; the front view has the feed at
// its height. The title names the file.
void PreviewTest::openingShowsThePathWhereItRuns() {
  Rig rig;
  QVERIFY(rig.StartReady());
  const QString path = rig.Write("known.txt", "G20 G00 X1 Y1 Z0.2\nG01 Z-0.1 F30\nG01 X5\nG00 Z0.2\nG00 X1 Y4\nM30\n");
  QVERIFY(!rig.preview().isVisible());
  QVERIFY(rig.Open(path));
  PreviewWindow& preview = rig.preview();
  QVERIFY(preview.isVisible());
  QCOMPARE(preview.windowTitle(), QString("known.txt - Preview"));
  QVERIFY(preview.report()->ok);
  QCOMPARE(preview.findings()->count(), 0);
  QVERIFY(rig.windows.MainForm.isVisible());

  ToolpathView* top = View(preview, ToolpathView::Kind::Top);
  const QImage image = Shot(top);
  for (double x : {1.5, 2.5, 3.5, 4.5}) {
    QVERIFY2(DrawnNear(image, top->ToWidget({x, 1, -0.1}), ToolpathView::kFeed), qPrintable(QString::number(x)));
  }
  QVERIFY(!DrawnNear(image, top->ToWidget({3, 3.5, 0}), ToolpathView::kFeed));
  QVERIFY(!DrawnNear(image, top->ToWidget({3, 3.5, 0}), ToolpathView::kRapid));
  // Along the rapid from (5, 1) to (1, 4): drawn in places, with gaps between the dashes.
  int drawn = 0, gaps = 0;
  for (int i = 1; i < 40; ++i) {
    const double t = i / 40.0;
    const QPointF at = top->ToWidget({5 - 4 * t, 1 + 3 * t, 0.2});
    const double covered = Coverage(image.pixel(at.toPoint()), ToolpathView::kRapid);
    drawn += covered >= 0.25;
    gaps += covered < 0.1;
  }
  QVERIFY2(drawn >= 10 && gaps >= 5, qPrintable(QString("%1 drawn, %2 gaps").arg(drawn).arg(gaps)));
  // Larger X lies to the right, larger Y higher up.
  QVERIFY(top->ToWidget({5, 1, 0}).x() > top->ToWidget({1, 1, 0}).x());
  QVERIFY(top->ToWidget({1, 4, 0}).y() < top->ToWidget({1, 1, 0}).y());

  ToolpathView* front = View(preview, ToolpathView::Kind::Front);
  const QImage frontImage = Shot(front);
  QVERIFY(DrawnNear(frontImage, front->ToWidget({3, 0, -0.1}), ToolpathView::kFeed));
  QVERIFY(front->ToWidget({3, 0, 0.2}).y() < front->ToWidget({3, 0, -0.1}).y());

  // The run in time follows: a machine time appears.
  QVERIFY(QTest::qWaitFor([&] { return preview.machineTime()->text().contains(QRegularExpression("\\d:\\d\\d:\\d\\d")); },
                          kCheckTimeoutMs));

  // Started, the tool shows where the machine is and line 3's move is highlighted while
  // the tool runs along it.
  QTest::mouseClick(rig.windows.MainForm.ui.StartButton, Qt::LeftButton);
  for (int i = 0; i < 200 && !(top->tool() && (*top->tool())[0] > 2.5); ++i) rig.Tick();
  QVERIFY(top->tool());
  QCOMPARE((*top->tool())[1], 1.0);
  QCOMPARE((*top->tool())[2], -0.1);
  QVERIFY(top->currentPiece() >= 0);
  QCOMPARE(preview.report()->pieces[top->currentPiece()].line, 3);
}

// A drilling line is several moves: the one highlighted is the one the tool is on, the
// feed down into the hole while it drills.
void PreviewTest::drillingLineShowsTheMoveUnderTheTool() {
  Rig rig;
  QVERIFY(rig.StartReady());
  const QString path = rig.Write("holes.txt", "G20 G00 X1 Y1 Z0.2\nG81 X2 Z-0.3 R0.1 F6\nX3\nM30\n");
  QVERIFY(rig.Open(path));
  PreviewWindow& preview = rig.preview();
  QVERIFY(preview.report()->ok);
  QTest::mouseClick(rig.windows.MainForm.ui.StartButton, Qt::LeftButton);
  ToolpathView* top = View(preview, ToolpathView::Kind::Top);
  for (int i = 0; i < 400 && !(top->tool() && (*top->tool())[2] < -0.1); ++i) rig.Tick();
  QVERIFY(top->tool());
  QCOMPARE((*top->tool())[0], 2.0);
  QVERIFY(top->currentPiece() >= 0);
  const PreviewPiece& piece = preview.report()->pieces[top->currentPiece()];
  QCOMPARE(piece.line, 2);
  QVERIFY(!piece.rapid);
}

// X 14 lies beyond the X limit of 12: the extents' X maximum is red and the move is drawn
// red; the radius-form arc (R too small for its chord) is a refused line, listed, and
// choosing it shows it in the listing (marked, without moving the line that Start runs);
// the arc after it, valid from its end, is listed as following it; G28 is refused, as in a
// run, since the machine was not homed. Setting the origin elsewhere checks again with
// limits moved by as much.
void PreviewTest::limitBreachAndRefusalsAreShown() {
  Rig rig;
  QVERIFY(rig.StartReady());
  const QString path = rig.Write("breach.txt", "G20 G00 X1 Y1 Z0\nG01 X14 F30\nG03 X1 Y1 R2\nG03 X2 Y0 I0 J-1\nG00 X1 Y1\nG28 G91 Z0\nM30\n");
  QVERIFY(rig.Open(path));
  PreviewWindow& preview = rig.preview();
  QTableWidget* extents = preview.extents();
  QCOMPARE(extents->item(0, 1)->text(), QString("14.0000"));
  QCOMPARE(extents->item(0, 3)->text(), QString("12.0000"));
  QCOMPARE(extents->item(0, 1)->background().color(), QColor(255, 90, 90));
  QCOMPARE(extents->item(0, 0)->background().style(), Qt::NoBrush);
  QCOMPARE(extents->item(1, 1)->background().style(), Qt::NoBrush);
  ToolpathView* top = View(preview, ToolpathView::Kind::Top);
  QVERIFY(DrawnNear(Shot(top), top->ToWidget({13, 1, 0}), ToolpathView::kOutside));

  QListWidget* findings = preview.findings();
  QCOMPARE(findings->count(), 3);
  QVERIFY2(findings->item(0)->text().startsWith("line 3: "), qPrintable(findings->item(0)->text()));
  QCOMPARE(findings->item(1)->text(), QString("    line 4: Invalid arc data (follows line 3)"));
  QCOMPARE(findings->item(2)->text(), QString("line 6: Machine not homed: \"G28\" has no home position to go to"));
  QVERIFY2(preview.status()->text().contains("2 refused or stopping lines (and 1 refused because of them)"),
           qPrintable(preview.status()->text()));
  ListingBox* listing = rig.windows.MainForm.ui.GList;
  QVERIFY(QTest::qWaitFor([&] {
    findings->setCurrentRow(-1);
    findings->setCurrentRow(0);
    return listing->peeking();
  }, 5000));
  QCOMPARE(listing->peekRows().value(2), QString("G03 X1 Y1 R2"));
  QCOMPARE(listing->selectedRow(), 0);  // Start still runs line 1
  QCOMPARE(rig.console->session().program.currentLine, 0);

  // Program zero moves to machine X 1: the X limits move by -1 and the check runs again.
  rig.windows.MainForm.ui.ImmediateEdit->setText("G00 X1");
  QTest::mouseClick(rig.windows.MainForm.ui.ExecuteButton, Qt::LeftButton);
  for (int i = 0; i < 200 && !rig.windows.MainForm.ui.StartButton->isEnabled(); ++i) rig.Tick();
  for (int i = 0; i < 4; ++i) rig.Tick();
  QSignalSpy reported(rig.link.get(), &PreviewLink::Reported);
  QTest::mouseClick(rig.windows.MainForm.ui.SetOrgButton, Qt::LeftButton);
  rig.Tick();
  QVERIFY(reported.wait(kCheckTimeoutMs));
  QCOMPARE(extents->item(0, 3)->text(), QString("11.0000"));
  QCOMPARE(extents->item(0, 2)->text(), QString("-1.5000"));
}

// Closed, the preview comes back with F2 and from the listing's context menu.
void PreviewTest::previewComesBackWithF2AndTheListingsMenu() {
  Rig rig;
  QVERIFY(rig.StartReady());
  QVERIFY(rig.Open(rig.Write("p.txt", "G00 X1\nM30\n")));
  PreviewWindow& preview = rig.preview();
  const QRect mainPlace = rig.windows.MainForm.geometry();
  preview.close();
  QVERIFY(!preview.isVisible());
  rig.windows.MainForm.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&rig.windows.MainForm));
  QTest::keyClick(&rig.windows.MainForm, Qt::Key_F2);
  QVERIFY(preview.isVisible());
  QCOMPARE(rig.windows.MainForm.geometry(), mainPlace);

  // A file that cannot be opened leaves nothing of the previous program in the preview.
  QTest::mouseClick(rig.windows.MainForm.ui.OpenButton, Qt::LeftButton);  // p.txt again
  rig.boxes.programFile = rig.dir.filePath("missing.txt");
  QTest::mouseClick(rig.windows.MainForm.ui.OpenButton, Qt::LeftButton);
  QVERIFY(rig.boxes.texts.contains("Could not open selected G-Code file"));
  QCOMPARE(preview.windowTitle(), QString("Preview"));
  QVERIFY(!preview.report());

  preview.close();
  ListingBox* listing = rig.windows.MainForm.ui.GList;
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10), listing->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(listing, &menuEvent);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QVERIFY(menu);
  QAction* show = menu->actions().value(0);
  QVERIFY(show && show->text().startsWith("Show Preview"));
  show->trigger();
  menu->close();
  QVERIFY(preview.isVisible());
}

// The box lists the first warnings that change where the tool goes, with their lines, and
// says that the preview lists them all; a G49 that cannot cancel a G43 raises it.
void PreviewTest::movingWarningsOpenABox() {
  QByteArray json = R"({"result":"checked","messages":[],"warnings":[)";
  for (int line = 1; line <= 7; ++line) {
    json += QByteArray(line > 1 ? "," : "") + R"({"line":)" + QByteArray::number(line) +
            R"(,"text":"G91: moving","moves":true})";
  }
  json += R"(,{"line":9,"text":"G21: no unit switch","moves":false}]})";
  const CheckReport report = ParseCheckReport(json);
  QVERIFY(report.ok);
  QCOMPARE(report.notes.size(), 8);
  const QString text = PreviewLink::MovingWarningsText(report);
  QVERIFY(text.contains("line 1: G91: moving") && text.contains("line 5: G91: moving"));
  QVERIFY(!text.contains("line 6:") && !text.contains("G21"));
  QVERIFY(text.contains("2 more") && text.endsWith("The preview lists them all."));
  QVERIFY(PreviewLink::MovingWarningsText(ParseCheckReport(R"({"warnings":[{"line":2,"text":"G21","moves":false}]})")).isEmpty());

  Rig rig;
  QVERIFY(rig.StartReady());
  QVERIFY(rig.Open(rig.Write("g49.nc", "G20 G43 H1\nG00 X1 Y1 Z0.2\nG49\nM30\n")));
  QVERIFY(rig.link->warningBox() && rig.link->warningBox()->isVisible());
  QVERIFY(rig.link->warningBox()->text().contains("line 3: "));
  QVERIFY(rig.link->warningBox()->text().endsWith("The preview lists them all."));
}

// tando-sim's answer when it could not begin: the preview says why instead of showing an
// empty program.
void PreviewTest::checkThatNeverBeganSaysWhy() {
  const QByteArray json = R"({"reason":"Could not find TANDO.INI","result":"error"})";
  const CheckReport report = ParseCheckReport(json);
  QVERIFY(!report.ok);
  QCOMPARE(report.error, QString("Could not find TANDO.INI"));
  const RunSummary run = ParseRunReport(json);
  QVERIFY(!run.ok);
  QCOMPARE(run.error, QString("Could not find TANDO.INI"));
}

// A run in time that reached tando-sim's limit of machine time is an estimate cut short,
// not a stop of the program: the preview says the program takes longer.
void PreviewTest::runTimedOutSaysTheEstimateStopped() {
  PreviewWindow preview;
  preview.SetRun(ParseRunReport(R"({"result":"timeout","line":3595118,"time_s":86400.2,"messages":[]})"));
  QCOMPARE(preview.machineTime()->text(),
           QString("Machine time: more than 24:00:00.2 (the estimate stopped at line 3595118)"));
  preview.SetRun(ParseRunReport(
      R"({"result":"limit","line":7,"time_s":12.5,"messages":[{"text":"Programmed move exceeds the range of motion"}]})"));
  QCOMPARE(preview.machineTime()->text(),
           QString("Machine time: 0:00:12.5 until the run stops at line 7: Programmed move exceeds the range of motion"));
}

// CPU time of the calling thread, milliseconds.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A 10 ms timer keeps firing while a 2.4 MB program is opened (named as on the command
// line: the file dialog is the toolkit's), listed, checked, timed and drawn. The longest
// gap between its ticks is the longest time the window did not answer; on a loaded
// machine that includes waiting for a processor, so the bound is put on the window
// thread's own processor time within a gap, and the gap itself is reported.
void PreviewTest::windowAnswersWhileALargeProgramIsChecked() {
  Rig rig;
  QVERIFY(rig.StartReady());
  const QString path = rig.Write("large.nc", LargeProgram());
  QVERIFY(QFileInfo(path).size() > 2300000);
  QElapsedTimer clock;
  qint64 last = 0, longest = 0;
  double lastCpu = 0, busiest = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    const double cpu = ThreadCpuMs();
    longest = std::max(longest, now - last);
    busiest = std::max(busiest, cpu - lastCpu);
    last = now;
    lastCpu = cpu;
  });
  QSignalSpy timed(rig.link.get(), &PreviewLink::Timed);
  clock.start();
  lastCpu = ThreadCpuMs();
  beat.start(10);
  rig.windows.ChooseNextProgram(path.toLocal8Bit().toStdString());
  QVERIFY(rig.Open(path));
  QVERIFY(timed.count() > 0 || timed.wait(kCheckTimeoutMs));
  QTest::qWait(200);  // the drawing of the report
  beat.stop();
  qInfo("10 ms timer while a 2.4 MB program was checked: longest gap %lld ms; most processor "
        "time of the window's thread between two ticks %.1f ms (%lld ms in all)",
        static_cast<long long>(longest), busiest, static_cast<long long>(clock.elapsed()));
  QCOMPARE(rig.preview().report()->blocks, 76204);
  QVERIFY2(busiest < 100, qPrintable(QString("%1 ms").arg(busiest)));
}

// Tando PROGRAM: nothing happens before start-up; then the program is opened as Open
// G-Code would, and the preview shows it.
void PreviewTest::programOnTheCommandLineOpensAfterStartUp() {
  Rig rig;
  const QString path = rig.Write("given.txt", "G00 X2 Y2\nG01 X3 F20\nM30\n");
  rig.link->OpenWhenStarted(path);
  QTest::qWait(20);
  QCOMPARE(rig.console->session().program.lineCount, 0);
  QSignalSpy reported(rig.link.get(), &PreviewLink::Reported);
  QVERIFY(rig.StartReady());
  QVERIFY(reported.count() > 0 || reported.wait(kCheckTimeoutMs));
  QCOMPARE(rig.console->session().program.lineCount, 3);
  QCOMPARE(rig.windows.MainForm.ui.GList->rowText(0), QString("G00 X2 Y2"));
  QCOMPARE(rig.preview().windowTitle(), QString("given.txt - Preview"));
  QCOMPARE(rig.preview().report()->pieces.size(), 2);
}

QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
