// The main window, built from main_form.ui: every control under its own name, the
// timers, the cancel button that Esc presses (Exit) and the default button that Enter
// presses. It keeps no machine state; ConsoleWindows mirrors the console's controls here.
#ifndef CONSOLE_UI_MAIN_FORM_H
#define CONSOLE_UI_MAIN_FORM_H

#include <QTimer>
#include <QWidget>

#include <array>

#include "ui_main_form.h"

class JogButton;

class TMainForm : public QWidget {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);

  Ui::TMainForm ui;  // the controls
  QTimer PathTimer;
  QTimer StartupTimer;
  QTimer LoadTimer;

  // The button that Enter presses when the focus is not on a push button; null for none.
  void SetDefaultButton(QPushButton* button);
  QPushButton* defaultButton() const { return default_; }
  static constexpr int kJogButtons = 6;
  const std::array<JogButton*, kJogButtons>& jogButtons() const { return jog_; }
  bool closed() const { return closed_; }

 signals:
  void Closing();  // the window is closing: FormClose

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void PressEnter();

  QPushButton* default_ = nullptr;
  std::array<JogButton*, kJogButtons> jog_;
  bool closed_ = false;
};

#endif
