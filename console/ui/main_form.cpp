// The main window's own behaviour: the keyboard's cancel and default buttons, the glyphs of
// the two bitmap buttons, and closing.
#include "console/ui/main_form.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QStyle>

#include "console/ui/jog_button.h"

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
  ui.setupUi(this);
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint);
  PathTimer.setObjectName("PathTimer");
  PathTimer.setInterval(250);
  StartupTimer.setObjectName("StartupTimer");
  StartupTimer.setInterval(500);
  jog_ = {ui.XPlusButton, ui.YPlusButton, ui.ZPlusButton,
          ui.XMinusButton, ui.YMinusButton, ui.ZMinusButton};

  // The bitmap buttons' glyphs: help and cancel kinds.
  ui.HelpButton->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  ui.BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

  // Exit is the cancel button: Esc presses it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, ui.BitBtn1, &QPushButton::click);
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), this);
    connect(enter, &QShortcut::activated, this, &TMainForm::PressEnter);
  }
}

void TMainForm::SetDefaultButton(QPushButton* button) {
  if (button == default_) return;
  if (default_) default_->setDefault(false);
  default_ = button;
  if (default_) default_->setDefault(true);  // drawn with the default frame
}

// Enter presses the push button that has the focus, else the default button.
void TMainForm::PressEnter() {
  auto* focused = qobject_cast<QPushButton*>(focusWidget());
  const bool isJog = qobject_cast<JogButton*>(focused) != nullptr;  // jogs are mouse-only
  if (focused && !isJog && focused->isEnabled()) {
    focused->click();
  } else if (default_ && default_->isEnabled()) {
    default_->click();
  }
}

void TMainForm::closeEvent(QCloseEvent* event) {
  PathTimer.stop();  // a closed window ticks no more
  StartupTimer.stop();
  closed_ = true;
  emit Closing();
  event->accept();
}
