// Joins the preview to the console: after every Open it shows the preview and starts the
// check; it re-checks when program zero or the active tool length changes; it hands the
// preview the live position and the line that runs; F2 and the listing's context menu
// bring the preview back; a finding chosen in the preview is shown in the listing; a
// program named on the command line is opened once start-up is done. The console logic
// knows nothing of it: it reads the console's state and presses the Open button.
#ifndef CONSOLE_UI_PREVIEW_LINK_H
#define CONSOLE_UI_PREVIEW_LINK_H

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

#include "console/ui/check_runner.h"
#include "console/ui/preview_window.h"

class Console;
class ConsoleWindows;
struct Controls;

class PreviewLink : public QObject {
  Q_OBJECT

 public:
  static constexpr int kWarningsListed = 5;  // in the box; the preview lists them all

  PreviewLink(ConsoleWindows& windows, Console& console, QString simPath = DefaultSimPath());
  ~PreviewLink() override;

  // tando-sim beside the running program.
  static QString DefaultSimPath();

  // Opens the program as Open G-Code would, once start-up has finished.
  void OpenWhenStarted(const QString& program);
  void ShowPreview();
  void Recheck();

  PreviewWindow& window() { return window_; }
  CheckRunner& runner() { return runner_; }
  QMessageBox* warningBox() const { return warningBox_; }
  // The box's text for the warnings that change where the tool goes; empty for none.
  static QString MovingWarningsText(const CheckReport& report);

 signals:
  void Reported();  // a check report has been shown (for tests and screenshots)
  void Timed();     // the run's machine time has been shown

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Mirrored(const Controls& controls);
  void OpenButtonPressed();
  void Checked(std::shared_ptr<const CheckReport> report);
  void ShowLineInListing(int fileLine);
  void ShowListingMenu(const QPoint& globalPos);
  MachineFrame Frame() const;
  CheckRequest Request() const;
  int RunningFileLine() const;

  ConsoleWindows& windows_;
  Console& console_;
  PreviewWindow window_;
  CheckRunner runner_;
  QString program_;             // the program loaded, absolute; empty before any
  int choicesSeen_ = 0;
  QString pendingProgram_;      // from the command line, until start-up is done
  bool started_ = false;
  bool placed_ = false;         // the preview has been placed beside the main window
  CheckRequest checked_;        // the request of the last check
  bool recheckDue_ = false;     // origin or tool changed; checked once no program runs
  bool warnOnReport_ = false;   // the next report follows an Open: warn of moving constructs
  QTimer recheckTimer_;         // settles a burst of changes into one check
  QPointer<QMessageBox> warningBox_;
};

#endif
