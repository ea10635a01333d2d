// The "Homing In Progress" notice, built from home_form.ui: a borderless window, hidden
// until homing shows it.
#ifndef CONSOLE_UI_HOME_FORM_H
#define CONSOLE_UI_HOME_FORM_H

#include <QWidget>

#include "ui_home_form.h"

class THomeForm : public QWidget {
  Q_OBJECT

 public:
  explicit THomeForm(QWidget* parent = nullptr) : QWidget(parent) {
    ui.setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  }

  Ui::THomeForm ui;
};

#endif
