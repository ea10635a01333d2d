// The caution notice's window kind and its refusal of the window system's close request.
#include "console/ui/warning_form.h"

#include <QCloseEvent>

TWarningForm::TWarningForm(QWidget* parent) : QWidget(parent) {
  ui.setupUi(this);
  setWindowTitle("   ");  // three spaces: a definition cannot hold a blank-only caption
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowStaysOnTopHint);
}

// Only OK starts the console; a close request from the window system would leave it with
// no way to start, so it is refused. The program's own hiding goes through.
void TWarningForm::closeEvent(QCloseEvent* event) {
  if (event->spontaneous()) {
    event->ignore();
  } else {
    event->accept();
  }
}
