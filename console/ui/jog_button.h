// A jog button: reports the press of any mouse button on it and the matching release.
// A jog must never outlive the operator's hold, so when the button loses the mouse while
// held (focus leaves it, its window is deactivated, it is disabled or hidden, or a modal
// box opens: the window then calls LoseCapture) it reports that instead of a release.
#ifndef CONSOLE_UI_JOG_BUTTON_H
#define CONSOLE_UI_JOG_BUTTON_H

#include <QPushButton>

class JogButton : public QPushButton {
  Q_OBJECT

 public:
  explicit JogButton(QWidget* parent = nullptr) : QPushButton(parent) {}

  bool held() const { return held_; }
  // Reports CaptureLost now if the button is held; does nothing otherwise.
  void LoseCapture();

 signals:
  void MouseDown();
  void MouseUp();
  void CaptureLost();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  bool held_ = false;
};

#endif
