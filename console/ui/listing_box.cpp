// The program listing, painted row by row from the copies it holds.
#include "console/ui/listing_box.h"

#include <QPainter>

#include <algorithm>

ListingBox::ListingBox(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setEnabled(false);
  setFocusPolicy(Qt::NoFocus);
}

void ListingBox::SetRows(const char* const* rows, int count, int selectedRow) {
  count_ = std::clamp(count, 0, kRows);
  for (int i = 0; i < kRows; ++i) {
    // The program is 8-bit text; Latin-1 shows every byte as one character.
    rows_[i] = i < count_ && rows[i] ? QString::fromLatin1(rows[i]) : QString();
  }
  selected_ = selectedRow >= 0 && selectedRow < count_ ? selectedRow : -1;
  update();
}

QSize ListingBox::sizeHint() const {
  return {200, kRows * kRowHeightPx + 2 * frameWidth()};
}

void ListingBox::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect area = contentsRect();
  painter.setClipRect(area);
  // Normal colours even though the control is disabled: it is a display, not greyed out.
  const QPalette& colours = palette();
  painter.fillRect(area, colours.color(QPalette::Active, QPalette::Base));
  for (int row = 0; row < count_; ++row) {
    const QRect line(area.left(), area.top() + row * kRowHeightPx, area.width(), kRowHeightPx);
    const bool current = row == selected_;
    if (current) painter.fillRect(line, colours.color(QPalette::Active, QPalette::Highlight));
    painter.setPen(colours.color(QPalette::Active,
                                 current ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(line.adjusted(kTextIndentPx, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     rows_[row]);
  }
}
