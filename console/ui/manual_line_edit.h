// The manual G-code line: an edit field that reports gaining the focus and each click,
// the click after the field has done its own handling of it (caret placement), so that a
// selection made in answer to the click stays.
#ifndef CONSOLE_UI_MANUAL_LINE_EDIT_H
#define CONSOLE_UI_MANUAL_LINE_EDIT_H

#include <QLineEdit>

class ManualLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit ManualLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

 signals:
  void Entered();
  void Clicked();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

#endif
