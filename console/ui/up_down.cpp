// Up-down spinner: the two arrow buttons stacked, the upper one raising the position.
#include "console/ui/up_down.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

// Clicks on the arrows and the Up and Down keys all end in Step(), the one place that emits
// Clicked. The setters change the range and position silently and keep min_ <= position_ <= max_,
// which Step() relies on. The buttons refuse the focus, so a click on one gives it to the spinner,
// whose paintEvent then draws the frame.
UpDown::UpDown(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  setFocusPolicy(Qt::StrongFocus);
  up_->setObjectName("up");
  down_->setObjectName("down");
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* button : {up_, down_}) {
    button->setAutoRepeat(true);  // held, it steps on like the toolkit's spinner
    button->setFocusPolicy(Qt::NoFocus);
  }
  connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

// The newest bound wins: from 0..100, a minimum of 150 gives 150..150 and position 150. The
// maximum must move first, as std::clamp needs its bounds in order.
void UpDown::setMinimum(int value) {
  min_ = value;
  max_ = std::max(max_, min_);
  position_ = std::clamp(position_, min_, max_);
}

void UpDown::setMaximum(int value) {
  max_ = value;
  min_ = std::min(min_, max_);
  position_ = std::clamp(position_, min_, max_);
}

void UpDown::setPosition(int value) { position_ = std::clamp(value, min_, max_); }

void UpDown::Step(int delta) {
  const int next = std::clamp(position_ + delta, min_, max_);
  if (next == position_) return;
  position_ = next;
  emit Clicked(delta > 0 ? Up : Down);
}

// The buttons leave a one-pixel margin for the focus frame.
void UpDown::resizeEvent(QResizeEvent*) {
  const QRect inside = rect().adjusted(kFrame, kFrame, -kFrame, -kFrame);
  // The lower button takes the odd pixel: a height of 41 splits into 20 and 21.
  const int upper = inside.height() / 2;
  up_->setGeometry(inside.x(), inside.y(), inside.width(), upper);
  down_->setGeometry(inside.x(), inside.y() + upper, inside.width(), inside.height() - upper);
}

// A held key repeats its step, as a held button does.
void UpDown::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      Step(+1);
      break;
    case Qt::Key_Down:
      Step(-1);
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void UpDown::paintEvent(QPaintEvent*) {
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Highlight));
  // A one-pixel outline reaches one pixel past the rectangle's size, so it is shrunk to stay
  // inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void UpDown::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void UpDown::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}
