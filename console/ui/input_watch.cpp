// Homing's abort poll: an application event filter armed while the homing notice shows,
// acting only on the events of the watched windows.
#include "console/ui/input_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

InputWatch::~InputWatch() { SetArmed(false); }

void InputWatch::Watch(std::initializer_list<QWidget*> windows) {
  windows_.clear();
  for (QWidget* window : windows) windows_.append(window);
}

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

// An event reaches a window's native surface first, then one of its widgets; shortcuts
// and actions go to objects owned by a widget.
bool InputWatch::Watches(const QObject* target) const {
  for (const QObject* object = target; object; object = object->parent()) {
    if (object->isWidgetType()) {
      const QWidget* window = static_cast<const QWidget*>(object)->window();
      for (const QPointer<QWidget>& watched : windows_) {
        if (watched == window) return true;
      }
      return false;
    }
    if (object->isWindowType()) {
      for (const QPointer<QWidget>& watched : windows_) {
        if (watched && watched->windowHandle() == object) return true;
      }
      return false;
    }
  }
  return false;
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
      if (!Watches(watched)) break;
      pressed_ = true;
      return true;
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchEnd:
    case QEvent::Wheel:  // no key or button, so no abort; but it would move the track bar
      if (!Watches(watched)) break;
      return true;
    case QEvent::Close:
      // A request to close a homing window; the program disarms the watch before it
      // closes one itself.
      if (!Watches(watched)) break;
      pressed_ = true;
      event->ignore();
      return true;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
