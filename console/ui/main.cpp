// Tando: the operator console of a three-axis CNC machine. Creates the main window, the
// caution notice and the hidden homing notice, hands every window event to the console
// logic, and runs the message loop until the main window closes. A program named on the
// command line is opened once start-up is done. Exit status 1 when a failure closed the
// window after its message (start-up, homing, a lost controller) or an error escaped the
// program; 0 after Exit, Cancel or an aborted homing.
#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "console/console.h"
#include "console/machine_folder.h"
#include "console/ui/console_windows.h"
#include "console/ui/preview_link.h"
#include "console/ui/wiring.h"

namespace {

void ReportException(const std::exception& error) {
  QMessageBox::critical(nullptr, "Quorvel CNC", QString::fromLocal8Bit(error.what()));
}

// An exception that escapes an event handler is reported, and the loop goes on.
class TandoApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      ReportException(error);
      return false;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  TandoApplication app(argc, argv);
  int status = 0;
  try {
    const MachineFolder folder = ChooseMachineFolder(ProcessPlaces());
    if (const std::string notice = MachineFolderNotice(folder); !notice.empty()) {
      QMessageBox::information(nullptr, "Quorvel CNC", QString::fromLocal8Bit(notice.c_str()));
    }
    ConsoleWindows windows;
    Console console(&windows, folder.configDir);
    console.SetInstalledGuide(InstalledGuide());
    console.SetSimFollowsMachineFile(true);
    const auto wiring = WireEvents(windows, console);
    PreviewLink preview(windows, console);
    // Tando PROGRAM: opened once start-up is done, as Open G-Code would.
    if (app.arguments().size() > 1) preview.OpenWhenStarted(app.arguments().at(1));
    // Closing the main window ends the program once the running handler has returned.
    QObject::connect(&windows.MainForm, &TMainForm::Closing, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    windows.ControlsChanged(console.controls());
    app.exec();
    status = console.exitStatus();
  } catch (const std::exception& error) {
    ReportException(error);
    status = 1;
  }
  return status;
}
