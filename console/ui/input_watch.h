// Homing's abort poll. While armed, an application-wide event filter takes every key and
// mouse-button press (and its release) away from the controls and records that one
// happened; wheel turns are taken away too, unrecorded. A request to close a window counts as a press too, so the operator's way out
// ends homing instead of closing the program under it; the program disarms the watch
// before it closes a window itself.
#ifndef CONSOLE_UI_INPUT_WATCH_H
#define CONSOLE_UI_INPUT_WATCH_H

#include <QObject>

class InputWatch : public QObject {
  Q_OBJECT

 public:
  explicit InputWatch(QObject* parent = nullptr) : QObject(parent) {}
  ~InputWatch() override;

  // Armed: installed on the application and recording. Disarmed: out of the way.
  void SetArmed(bool armed);
  bool armed() const { return armed_; }
  // Processes the pending events, then answers whether a press was seen since the previous
  // call, forgetting it.
  bool Poll();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool armed_ = false;
  bool pressed_ = false;
};

#endif
