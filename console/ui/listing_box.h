// The program listing: fixed 16-pixel rows, seven visible, one row highlighted. It takes
// no selection and no focus. It follows the console's listing, and its scroll bar (or the
// wheel) looks through the whole program meanwhile, any line at once: the rows are read
// from the program buffer as they are painted, never copied out of it. Start still runs
// the highlighted line; the next change of the console's listing brings it back.
#ifndef CONSOLE_UI_LISTING_BOX_H
#define CONSOLE_UI_LISTING_BOX_H

#include <QFrame>
#include <QString>
#include <QStringList>

class ProgramBuffer;
class QScrollBar;

class ListingBox : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kRows = 7;
  static constexpr int kRowHeightPx = 16;
  static constexpr int kTextIndentPx = 2;

  explicit ListingBox(QWidget* parent = nullptr);

  // The program looked through; null: only the console's rows are shown.
  void SetProgram(const ProgramBuffer* program);
  // The console's rows[0 .. count) (at most seven) with selectedRow highlighted.
  void SetRows(const char* const* rows, int count, int selectedRow);
  int rowCount() const { return count_; }
  int selectedRow() const { return selected_; }
  QString rowText(int row) const { return row >= 0 && row < count_ ? rows_[row] : QString(); }

  // Shows the program from line top on (clamped), the console's line still highlighted
  // where it is in view.
  void ScrollTo(int top);
  // Shows line (a line the preview points at) in context, marked amber.
  void Peek(int line);
  // Whether it shows other rows than the console's, and which.
  bool peeking() const { return looking_; }
  int topLine() const { return top_; }
  QStringList peekRows() const;
  QScrollBar* scrollBar() const { return scroll_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int LineCount() const;
  int ConsoleLine() const;  // the console's highlighted line, or -1
  void Follow();            // back to the console's rows
  void UpdateScrollBar();
  QString LineText(int line) const;

  const ProgramBuffer* program_ = nullptr;
  QScrollBar* scroll_;
  QString rows_[kRows];
  int count_ = 0;
  int selected_ = -1;
  bool looking_ = false;  // shows the program from top_ on
  int top_ = 0;
  int marked_ = -1;       // the line a peek marks, or -1
  int wheelEighths_ = 0;  // of a degree, not yet turned into lines
};

#endif
