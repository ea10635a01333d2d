// A jog button: press and release of the mouse, and the loss of a hold.
#include "console/ui/jog_button.h"

#include <QKeyEvent>
#include <QMouseEvent>

void JogButton::LoseCapture() {
  if (!held_) return;
  held_ = false;
  setDown(false);
  emit CaptureLost();
}

void JogButton::mousePressEvent(QMouseEvent* event) {
  QPushButton::mousePressEvent(event);
  event->accept();  // any mouse button jogs, not only the left one
  setDown(true);
  held_ = true;
  emit MouseDown();
}

void JogButton::mouseReleaseEvent(QMouseEvent* event) {
  QPushButton::mouseReleaseEvent(event);
  event->accept();
  // Reported wherever the mouse is now (the press grabbed it), and even when the hold
  // was already lost: a release always stops the axis.
  held_ = false;
  setDown(false);
  emit MouseUp();
}

void JogButton::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  LoseCapture();
}

void JogButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange && !isEnabled()) LoseCapture();
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) LoseCapture();
}

void JogButton::hideEvent(QHideEvent* event) {
  QPushButton::hideEvent(event);
  LoseCapture();
}

// Jogging is by mouse only: the space bar neither jogs nor clicks here.
void JogButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) {
    event->ignore();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void JogButton::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) {
    event->ignore();
    return;
  }
  QPushButton::keyReleaseEvent(event);
}
