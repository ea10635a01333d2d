// Homing's abort poll. While armed, an event filter takes every key and mouse-button press
// (and its release) aimed at one of the watched windows away from its controls and records
// that one happened; wheel turns are taken away too, unrecorded. A request to close a
// watched window counts as a press too, so the operator's way out ends homing instead of
// closing the program under it. Input to any other window (a message box, a dialog)
// passes untouched, and the program disarms the watch before it opens one of those.
#ifndef CONSOLE_UI_INPUT_WATCH_H
#define CONSOLE_UI_INPUT_WATCH_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class InputWatch : public QObject {
  Q_OBJECT

 public:
  explicit InputWatch(QObject* parent = nullptr) : QObject(parent) {}
  ~InputWatch() override;

  // The top-level windows whose input the watch takes while armed.
  void Watch(std::initializer_list<QWidget*> windows);
  // Armed: installed on the application and recording. Disarmed: out of the way.
  void SetArmed(bool armed);
  bool armed() const { return armed_; }
  // Processes the pending events, then answers whether a press was seen since the previous
  // call, forgetting it.
  bool Poll();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Watches(const QObject* target) const;

  QList<QPointer<QWidget>> windows_;
  bool armed_ = false;
  bool pressed_ = false;
};

#endif
