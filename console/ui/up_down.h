// Up-down spinner: two arrow buttons that step a position between a minimum and a maximum,
// without wrapping. It reports a click only when the position really moved, as a click of
// the button whose direction it moved; a click against either end reports nothing. It takes
// the keyboard focus (Tab or a click): Up and Down then step it as its buttons do, and a
// frame in the focus colour shows that it has the focus.
#ifndef CONSOLE_UI_UP_DOWN_H
#define CONSOLE_UI_UP_DOWN_H

#include <QWidget>

class QToolButton;

class UpDown : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
  Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
  Q_PROPERTY(int position READ position WRITE setPosition)

 public:
  enum Button { Up, Down };
  Q_ENUM(Button)

  explicit UpDown(QWidget* parent = nullptr);

  int minimum() const { return min_; }
  int maximum() const { return max_; }
  int position() const { return position_; }
  // Setting a value reports no click; the position is kept inside [minimum, maximum].
  void setMinimum(int value);
  void setMaximum(int value);
  void setPosition(int value);

  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

 signals:
  void Clicked(UpDown::Button button);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Step(int delta);

  static constexpr int kFrame = 1;  // pixels around the buttons for the focus frame

  QToolButton* up_;
  QToolButton* down_;
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
};

#endif
