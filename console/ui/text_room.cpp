// Text room of a line edit, from the style's contents rectangle less the edit's own gaps.
#include "console/ui/text_room.h"

#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>

namespace {

constexpr int kEditMargin = 2;  // the line edit's own gap either side of its text, pixels

}  // namespace

int TextRoom(const QLineEdit& field) {
  QStyleOptionFrame option;
  option.initFrom(&field);
  option.rect = field.rect();
  option.lineWidth =
      field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  if (field.isReadOnly()) option.state |= QStyle::State_ReadOnly;
  const QRect contents = field.style()
                             ->subElementRect(QStyle::SE_LineEditContents, &option, &field)
                             .marginsRemoved(field.textMargins());
  const int cursor = field.style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, &field);
  // The edit scrolls once text, one pixel and the cursor outgrow the room between its gaps.
  return contents.width() - 2 * kEditMargin - 1 - cursor;
}

int FittingPixelSize(std::initializer_list<std::pair<const QLineEdit*, QString>> texts,
                     int largest, int smallest) {
  for (int size = largest; size > smallest; --size) {
    bool fits = true;
    for (const auto& [field, text] : texts) {
      QFont font = field->font();
      font.setPixelSize(size);
      fits = fits && std::ceil(QFontMetricsF(font).horizontalAdvance(text)) <= TextRoom(*field);
    }
    if (fits) return size;
  }
  return smallest;
}
