// The caution notice, built from warning_form.ui: a tool window on top of the others,
// without title-bar buttons, that only its OK button dismisses.
#ifndef CONSOLE_UI_WARNING_FORM_H
#define CONSOLE_UI_WARNING_FORM_H

#include <QWidget>

#include "ui_warning_form.h"

class TWarningForm : public QWidget {
  Q_OBJECT

 public:
  explicit TWarningForm(QWidget* parent = nullptr);

  Ui::TWarningForm ui;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

#endif
