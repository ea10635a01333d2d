// The program listing, painted row by row: the console's rows, or the program's own lines
// from the line the scroll bar stands at.
#include "console/ui/listing_box.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

#include "gcode/program_buffer.h"

namespace {

constexpr int kLinesPerNotch = 3;
constexpr int kEighthsPerNotch = 120;  // a wheel's notch, in eighths of a degree
// Bounds the strnlen in LineText, which runs for each visible row on every repaint while the
// operator looks through the program.
constexpr size_t kShownCharacters = 1000;

}  // namespace

ListingBox::ListingBox(QWidget* parent) : QFrame(parent), scroll_(new QScrollBar(Qt::Vertical, this)) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setFocusPolicy(Qt::NoFocus);
  scroll_->setObjectName("GListScrollBar");
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setPageStep(kRows);
  scroll_->setEnabled(false);
  // Only the operator's moves look elsewhere; the listing sets the bar without a signal.
  connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) { ScrollTo(value); });
}

void ListingBox::SetProgram(const ProgramBuffer* program) {
  program_ = program;
  Follow();
}

int ListingBox::LineCount() const { return program_ ? program_->lineCount : 0; }

// Program lines count from 0 here: with listingFirst 40 and row 2 highlighted the answer is 42,
// which paintEvent compares with the lines it shows.
int ListingBox::ConsoleLine() const {
  if (!program_ || selected_ < 0) return -1;
  return program_->listingFirst + selected_;
}

QString ListingBox::LineText(int line) const {
  if (line < 0 || line >= LineCount()) return {};
  // The program is 8-bit text; Latin-1 shows every byte as one character. A row shows a
  // few hundred at most, whatever the line's length.
  const char* text = program_->Line(line);
  return QString::fromLatin1(text, static_cast<qsizetype>(strnlen(text, kShownCharacters)));
}

// Compares the new rows with the kept copies, so a call that repeats the same rows and selection
// leaves the operator's scrolled view alone; a real difference goes through Follow, which ends it.
void ListingBox::SetRows(const char* const* rows, int count, int selectedRow) {
  const int fresh = std::clamp(count, 0, kRows);
  bool changed = fresh != count_;
  count_ = fresh;
  // Runs over all seven rows, not just count_, so that rows beyond a shorter listing are blanked;
  // a null row is kept as an empty string.
  for (int i = 0; i < kRows; ++i) {
    QString text = i < count_ && rows[i] ? QString::fromLatin1(rows[i]) : QString();
    if (text != rows_[i]) {
      rows_[i] = std::move(text);
      changed = true;
    }
  }
  const int selected = selectedRow >= 0 && selectedRow < count_ ? selectedRow : -1;
  changed = changed || selected != selected_;
  selected_ = selected;
  if (changed) Follow();
  update();
}

// Also drops the amber mark. top_ takes the listing's first line, so a wheel turn from here starts
// at the place the console shows.
void ListingBox::Follow() {
  looking_ = false;
  marked_ = -1;
  top_ = program_ && count_ > 0 ? program_->listingFirst : 0;
  UpdateScrollBar();
  update();
}

void ListingBox::UpdateScrollBar() {
  // setRange and setValue can both emit valueChanged, which is connected to ScrollTo; unblocked,
  // Follow would switch straight back to looking.
  const QSignalBlocker quiet(scroll_);
  // The highest top line that still fills the box: 100 lines give 93, while seven or fewer give 0
  // and a disabled bar.
  const int last = std::max(0, LineCount() - kRows);
  scroll_->setRange(0, last);
  scroll_->setValue(top_);
  scroll_->setEnabled(last > 0);
}

void ListingBox::ScrollTo(int top) {
  if (!program_) return;
  top_ = std::clamp(top, 0, std::max(0, LineCount() - kRows));
  looking_ = true;
  UpdateScrollBar();
  update();
}

void ListingBox::Peek(int line) {
  if (line < 0 || line >= LineCount()) return;
  ScrollTo(line - 3);
  // Setting the mark after ScrollTo is in time, since update() only schedules the painting. Later
  // scrolling keeps the mark; Follow clears it.
  marked_ = line;
}

QStringList ListingBox::peekRows() const {
  QStringList rows;
  if (!looking_) return rows;
  for (int line = top_; line < std::min(top_ + kRows, LineCount()); ++line) rows << LineText(line);
  return rows;
}

QSize ListingBox::sizeHint() const {
  return {200, kRows * kRowHeightPx + 2 * frameWidth()};
}

void ListingBox::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const QRect area = contentsRect();
  const int width = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
  // QRect::right() is the last pixel inside the rectangle, hence the + 1 to set the bar flush with
  // the edge.
  scroll_->setGeometry(area.right() + 1 - width, area.top(), width, area.height());
}

void ListingBox::wheelEvent(QWheelEvent* event) {
  // Fine-grained wheels and touchpads send parts of a notch, so the remainder is carried over: two
  // turns of 80 make 160, which is one notch with 40 kept. Division truncates toward zero, so
  // turns downward accumulate the same way.
  wheelEighths_ += event->angleDelta().y();
  const int notches = wheelEighths_ / kEighthsPerNotch;
  wheelEighths_ -= notches * kEighthsPerNotch;
  // A positive angle means turning away from the operator, which moves toward the program's start,
  // hence the minus.
  if (notches != 0 && LineCount() > kRows) ScrollTo(top_ - notches * kLinesPerNotch);
  event->accept();
}

void ListingBox::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  QRect area = contentsRect();
  area.setRight(scroll_->geometry().left() - 1);
  painter.setClipRect(area);
  const QPalette& colours = palette();
  painter.fillRect(area, colours.color(QPalette::Active, QPalette::Base));
  // The line count is read afresh at each paint, so a program that has become shorter than top_
  // gives no rows rather than a negative count.
  const int rows = looking_ ? std::clamp(LineCount() - top_, 0, kRows) : count_;
  const int consoleLine = ConsoleLine();
  for (int row = 0; row < rows; ++row) {
    const QRect line(area.left(), area.top() + row * kRowHeightPx, area.width(), kRowHeightPx);
    const int shown = looking_ ? top_ + row : -1;
    const bool marked = looking_ && shown == marked_;
    // While looking, the highlight is matched by program line and may be out of view; otherwise it
    // is matched by row.
    const bool current = looking_ ? shown == consoleLine : row == selected_;
    // A peeked line is marked amber: it is not the line that Start runs.
    if (marked) {
      painter.fillRect(line, QColor(255, 200, 80));
    } else if (current) {
      painter.fillRect(line, colours.color(QPalette::Active, QPalette::Highlight));
    }
    painter.setPen(colours.color(QPalette::Active,
                                 current && !marked ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(line.adjusted(kTextIndentPx, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     looking_ ? LineText(shown) : rows_[row]);
  }
}
