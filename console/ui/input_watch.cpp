// Homing's abort poll: an application event filter armed while the homing notice shows.
#include "console/ui/input_watch.h"

#include <QCoreApplication>
#include <QEvent>

InputWatch::~InputWatch() { SetArmed(false); }

void InputWatch::SetArmed(bool armed) {
  if (armed == armed_) return;
  armed_ = armed;
  pressed_ = false;
  if (!QCoreApplication::instance()) return;
  if (armed) {
    QCoreApplication::instance()->installEventFilter(this);
  } else {
    QCoreApplication::instance()->removeEventFilter(this);
  }
}

bool InputWatch::Poll() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  const bool pressed = pressed_;
  pressed_ = false;
  return pressed;
}

bool InputWatch::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::Shortcut:  // a key taken by a shortcut never arrives as a key press
      pressed_ = true;
      return true;
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchEnd:
    case QEvent::Wheel:  // no key or button, so no abort; but it would move the track bar
      return true;
    case QEvent::Close:
      // A request to close a window; the program disarms the watch before it closes one.
      pressed_ = true;
      event->ignore();
      return true;
    default:
      return QObject::eventFilter(watched, event);
  }
}
