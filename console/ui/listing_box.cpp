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
  const int fresh = std::clamp(count, 0, kRows);
  bool changed = fresh != count_;
  count_ = fresh;
  for (int i = 0; i < kRows; ++i) {
    // The program is 8-bit text; Latin-1 shows every byte as one character.
    QString text = i < count_ && rows[i] ? QString::fromLatin1(rows[i]) : QString();
    if (text != rows_[i]) {
      rows_[i] = std::move(text);
      changed = true;
    }
  }
  const int selected = selectedRow >= 0 && selectedRow < count_ ? selectedRow : -1;
  changed = changed || selected != selected_;
  selected_ = selected;
  if (changed) peeking_ = false;
  update();
}

void ListingBox::Peek(const QStringList& rows, int markedRow) {
  peek_ = rows.mid(0, kRows);
  peekMarked_ = markedRow;
  peeking_ = true;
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
  const int rows = peeking_ ? static_cast<int>(peek_.size()) : count_;
  for (int row = 0; row < rows; ++row) {
    const QRect line(area.left(), area.top() + row * kRowHeightPx, area.width(), kRowHeightPx);
    const bool current = row == (peeking_ ? peekMarked_ : selected_);
    // A peeked line is marked amber: it is not the line that Start runs.
    if (current) {
      painter.fillRect(line, peeking_ ? QColor(255, 200, 80)
                                      : colours.color(QPalette::Active, QPalette::Highlight));
    }
    painter.setPen(colours.color(QPalette::Active,
                                 current && !peeking_ ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(line.adjusted(kTextIndentPx, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     peeking_ ? peek_[row] : rows_[row]);
  }
}
