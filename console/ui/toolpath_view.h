// One view of the program's toolpath: top, front, side, or 3D turned by the mouse. Feed
// moves solid, rapids dashed, moves that leave the travel limits red; the limits as a
// box, program zero as three short axes, the tool's position and the current line's move
// on top. The wheel zooms about the pointer, dragging pans (turns the 3D view), and Fit()
// shows the whole program. The path layer is drawn once into an image and redrawn only
// when the data or the view changes, so live updates cost only the overlay.
#ifndef CONSOLE_UI_TOOLPATH_VIEW_H
#define CONSOLE_UI_TOOLPATH_VIEW_H

#include <QImage>
#include <QPointF>
#include <QThreadPool>
#include <QVector>
#include <QWidget>

#include <memory>
#include <optional>

#include "console/ui/preview_data.h"

enum class ViewKind { Top, Front, Side, Turned };

// How program coordinates land in a view: the plane's projection, its centre and scale.
struct ViewFrame {
  ViewKind kind = ViewKind::Top;
  double yaw = -35, elevation = 30;  // degrees, 3D view
  double scale = 40;                 // pixels per unit
  QPointF centre;                    // view-plane point at the widget's centre
  int width = 0, height = 0;

  QPointF Project(const Point3& p) const;  // view plane, y up
  QPointF ToWidget(const Point3& p) const;
};

// What the path layer is drawn from; immutable once handed to a drawing.
struct LayerData {
  std::shared_ptr<const CheckReport> report;
  std::optional<std::pair<Point3, Point3>> limits;
  std::shared_ptr<const QVector<bool>> outside;  // per piece
};

class ToolpathView : public QWidget {
  Q_OBJECT

 public:
  using Kind = ViewKind;
  // Larger paths are drawn on a worker thread; the window shows the last picture meanwhile.
  static constexpr int kDrawnAtOncePoints = 20000;
  static constexpr QRgb kBackground = 0xff20262e;
  static constexpr QRgb kFeed = 0xffe8e8e8;
  static constexpr QRgb kRapid = 0xffe0a030;
  static constexpr QRgb kOutside = 0xffff3030;
  static constexpr QRgb kLimits = 0xff6a7a8a;
  static constexpr QRgb kCurrent = 0xffff40ff;
  static constexpr QRgb kTool = 0xff30e0ff;

  explicit ToolpathView(Kind kind, QWidget* parent = nullptr);

  void SetReport(std::shared_ptr<const CheckReport> report);
  // Travel limits in program coordinates; nullopt while unknown.
  void SetLimits(std::optional<std::pair<Point3, Point3>> limits);
  void SetTool(std::optional<Point3> position);  // program coordinates
  void SetCurrentPiece(int piece);               // -1 for none
  void Fit();                                    // the whole program (or the limits) in view

  Kind kind() const { return frame_.kind; }
  // Where a point in program coordinates lands in the widget.
  QPointF ToWidget(const Point3& p) const { return frame_.ToWidget(p); }
  int currentPiece() const { return currentPiece_; }
  std::optional<Point3> tool() const { return tool_; }
  bool layerReady() const { return layerValid_ && !drawing_; }
  void Turn(double yawDegrees, double elevationDegrees);  // the 3D view's angles
  ~ToolpathView() override;

  QSize sizeHint() const override { return {320, 240}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void MarkOutside();
  void Invalidate();
  void StartDrawing();
  void DrawOverlay(class QPainter& painter) const;

  LayerData data_;
  ViewFrame frame_;
  std::optional<Point3> tool_;
  int currentPiece_ = -1;
  bool fitted_ = true;      // refit on resize and new data until zoomed or panned
  QPoint lastMouse_;
  QImage layer_;
  bool layerValid_ = false;
  bool drawing_ = false;    // a worker draws the layer
  int generation_ = 0;      // of the layer asked for last
  QThreadPool pool_;        // one drawing at a time; waits for it when destroyed
};

#endif
