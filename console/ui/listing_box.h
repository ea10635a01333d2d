// The program listing: an owner-drawn list of fixed 16-pixel rows, seven visible, one row
// highlighted. It is display only: disabled, so the operator can neither select nor scroll,
// yet painted in the normal (enabled) colours. It holds copies of the rows it shows.
#ifndef CONSOLE_UI_LISTING_BOX_H
#define CONSOLE_UI_LISTING_BOX_H

#include <QFrame>
#include <QString>
#include <QStringList>

class ListingBox : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kRows = 7;
  static constexpr int kRowHeightPx = 16;
  static constexpr int kTextIndentPx = 2;

  explicit ListingBox(QWidget* parent = nullptr);

  // Shows rows[0 .. count) (at most seven) with selectedRow highlighted.
  void SetRows(const char* const* rows, int count, int selectedRow);
  int rowCount() const { return count_; }
  int selectedRow() const { return selected_; }
  QString rowText(int row) const { return row >= 0 && row < count_ ? rows_[row] : QString(); }

  // Shows other rows (a line the preview points at, in context) with one marked, until
  // the console's listing changes; the console's own rows are kept meanwhile.
  void Peek(const QStringList& rows, int markedRow);
  bool peeking() const { return peeking_; }
  QStringList peekRows() const { return peek_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString rows_[kRows];
  int count_ = 0;
  int selected_ = -1;
  bool peeking_ = false;
  QStringList peek_;
  int peekMarked_ = -1;
};

#endif
