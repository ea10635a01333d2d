// The preview window: the program's toolpath in four views (top, front, side, 3D) and
// what the check found: estimated machine time, the extents against the travel limits
// with the current origin and tool (red where exceeded), every refused line and every
// warning. Choosing a finding asks for its line in the listing. It holds no machine
// state: it shows the check's reports and the position it is given.
#ifndef CONSOLE_UI_PREVIEW_WINDOW_H
#define CONSOLE_UI_PREVIEW_WINDOW_H

#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

#include "console/ui/preview_data.h"
#include "console/ui/toolpath_view.h"

// Program zero and the tool as the console has them, and the travel limits.
struct MachineFrame {
  Point3 origin{};      // program zero, machine coordinates, Z without the tool length
  double toolLength = 0;
  Point3 limitMin{}, limitMax{};  // machine coordinates
  bool operator==(const MachineFrame&) const = default;
};

class PreviewWindow : public QWidget {
  Q_OBJECT

 public:
  // Narrower than this, the findings go below the views instead of beside them.
  static constexpr int kSideBySidePx = 700;

  explicit PreviewWindow(QWidget* parent = nullptr);

  void SetProgram(const QString& path);  // a new program: the old results go
  void SetChecking();
  void SetReport(std::shared_ptr<const CheckReport> report);
  void SetRun(const RunSummary& run);
  void SetFrame(const MachineFrame& frame);
  // The tool in program coordinates (none before start-up), the file line whose move runs
  // now (0 for none), and whether that move is a rapid or a feed, when one runs.
  void SetLive(std::optional<Point3> tool, int fileLine, std::optional<bool> rapid = std::nullopt);
  void FitAll();
  // Resized to width x height, the findings below the views when that is narrow.
  void Arrange(int width, int height);

  const std::array<ToolpathView*, 4>& views() const { return views_; }
  QLabel* status() const { return status_; }
  QLabel* machineTime() const { return time_; }
  QTableWidget* extents() const { return extents_; }
  QListWidget* findings() const { return findings_; }
  std::shared_ptr<const CheckReport> report() const { return report_; }

 signals:
  void LineChosen(int fileLine);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowExtents();
  void ShowFindings();
  std::pair<Point3, Point3> ProgramLimits() const;

  std::array<ToolpathView*, 4> views_{};
  class QSplitter* split_;
  QLabel* status_;
  QLabel* time_;
  QTableWidget* extents_;
  QListWidget* findings_;
  QString fileName_;
  std::shared_ptr<const CheckReport> report_;
  std::optional<MachineFrame> frame_;
  int currentLine_ = 0;
};

#endif
