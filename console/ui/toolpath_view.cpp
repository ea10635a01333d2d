// Projection, fitting and drawing of one toolpath view.
//
// Each kind maps program coordinates onto a view plane with y up: top (X, Y), front
// (X, Z), side from the right (Y, Z), and 3D: turned by yaw about Z, then tilted by the
// elevation (0 = seen from the front, 90 = from above). Widget = centre of the widget +
// (plane - centre) x scale, y flipped.
#include "console/ui/toolpath_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Keeps a picture of the path in layer_ and paints the quickly changing marks over it. New
// reports, limits, angles, zooms and pans change data_ or frame_ and then call Invalidate(), while
// a new tool position or current piece only asks for a repaint. The next paintEvent renews an
// invalid layer through StartDrawing(), which runs DrawLayer() directly or on the pool's thread,
// and DrawOverlay() follows once the layer is valid. Layer and overlay both place points with
// ViewFrame::ToWidget(), so they line up only while they use the same frame.
constexpr double kDegrees = 3.14159265358979323846 / 180.0;
constexpr double kMarginPx = 16;
constexpr double kTitlePx = 14;
constexpr double kLimitTolerance = 1e-4;  // the file's own precision
constexpr double kMinStepPx = 0.6;        // points closer than this on screen are skipped

const char* Title(ViewKind kind) {
  switch (kind) {
    case ViewKind::Top: return "Top";
    case ViewKind::Front: return "Front";
    case ViewKind::Side: return "Side";
    case ViewKind::Turned: return "3D";
  }
  return "";
}

// Bit 0 of a corner's index picks high X, bit 1 high Y and bit 2 high Z, so corner 5 is high X,
// low Y, high Z. Corners whose indexes differ in one bit share an edge; drawing only from the
// corner with that bit clear gives each of the 12 edges once.
void DrawLimits(QPainter& painter, const ViewFrame& f, const LayerData& d) {
  if (!d.limits) return;
  const auto& [a, b] = *d.limits;
  Point3 c[8];
  for (int i = 0; i < 8; ++i) c[i] = {i & 1 ? b[0] : a[0], i & 2 ? b[1] : a[1], i & 4 ? b[2] : a[2]};
  painter.setPen(QPen(QColor::fromRgb(ToolpathView::kLimits), 1));
  for (int i = 0; i < 8; ++i) {
    for (int bit : {1, 2, 4}) {
      if (!(i & bit)) painter.drawLine(f.ToWidget(c[i]), f.ToWidget(c[i | bit]));
    }
  }
}

// Runs of joined pieces of one kind become one polyline; points closer than a fraction of
// a pixel to the last one kept are skipped, so a large program costs about its pixels.
void DrawPath(QPainter& painter, const ViewFrame& f, const LayerData& d) {
  if (!d.report) return;
  const CheckReport& report = *d.report;
  const QPen feed(QColor::fromRgb(ToolpathView::kFeed), 1.2);
  const QPen rapid(QColor::fromRgb(ToolpathView::kRapid), 1, Qt::DashLine);
  const QPen outside(QColor::fromRgb(ToolpathView::kOutside), 1.6);
  QPolygonF run;
  int runStyle = -1;  // 0 feed, 1 rapid, 2 outside
  auto flush = [&] {
    // A single point makes no line, so a run needs two before it is drawn.
    if (run.size() >= 2) {
      painter.setPen(runStyle == 2 ? outside : runStyle == 1 ? rapid : feed);
      painter.drawPolyline(run);
    }
    run.clear();
  };
  for (qsizetype i = 0; i < report.pieces.size(); ++i) {
    const PreviewPiece& piece = report.pieces[i];
    // The marks are missing while the report or the limits are unknown; no piece then counts as
    // outside.
    const bool out = d.outside && i < d.outside->size() && (*d.outside)[i];
    const int style = out ? 2 : piece.rapid ? 1 : 0;
    const QPointF start = f.ToWidget(report.points[piece.first]);
    // Pieces join by where they meet on screen, not by their index. A gap or a change of style
    // ends the run, and the new one begins at the piece's own start.
    const bool joined = !run.isEmpty() && QLineF(run.last(), start).length() < kMinStepPx;
    if (style != runStyle || !joined) {
      flush();
      runStyle = style;
      run.append(start);
    }
    for (int k = piece.first + 1; k < piece.first + piece.count; ++k) {
      const QPointF p = f.ToWidget(report.points[k]);
      // The end point is kept however close it is, so that the next piece can be compared with the
      // true end and short moves don't shift the path.
      const bool last = k == piece.first + piece.count - 1;
      if (last || QLineF(run.last(), p).length() >= kMinStepPx) run.append(p);
    }
  }
  flush();
}

void DrawZero(QPainter& painter, const ViewFrame& f) {
  const double arm = 24 / f.scale;  // 24 pixels long whatever the zoom
  const QPointF zero = f.ToWidget({0, 0, 0});
  const std::pair<Point3, QColor> axes[] = {{{arm, 0, 0}, QColor(240, 80, 80)},
                                            {{0, arm, 0}, QColor(80, 220, 80)},
                                            {{0, 0, arm}, QColor(90, 140, 255)}};
  for (const auto& [end, colour] : axes) {
    const QPointF tip = f.ToWidget(end);
    // In the top view the Z arm projects onto the zero point itself, and it is left out there.
    if (QLineF(zero, tip).length() < 2) continue;  // seen end-on
    painter.setPen(QPen(colour, 2));
    painter.drawLine(zero, tip);
  }
  painter.setPen(QPen(Qt::white, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(zero, 3, 3);
}

// The layer: background, limits, path, program zero, the view's name. Runs on any thread.
QImage DrawLayer(const ViewFrame& f, const LayerData& d, qreal ratio) {
  // The image has device pixels, but with its ratio set the painter works in widget coordinates:
  // 320 x 240 at ratio 2 gives 640 x 480 pixels, and ToWidget() needs no change.
  QImage image(QSize(f.width, f.height) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(QColor::fromRgb(ToolpathView::kBackground));
  QPainter painter(&image);
  // Smoothing is given up for paths above the limit that also sends them to the worker; it comes
  // back on for the axes and the text.
  const bool small = !d.report || d.report->points.size() <= ToolpathView::kDrawnAtOncePoints;
  painter.setRenderHint(QPainter::Antialiasing, small);
  DrawLimits(painter, f, d);
  DrawPath(painter, f, d);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawZero(painter, f);
  painter.setPen(QColor(200, 200, 200));
  painter.drawText(QRectF(6, 4, f.width - 12, 16), Qt::AlignLeft | Qt::AlignTop, Title(f.kind));
  if (f.kind == ViewKind::Turned) {
    painter.drawText(QRectF(6, f.height - 20, f.width - 12, 16), Qt::AlignLeft | Qt::AlignBottom,
                     "drag: turn   wheel: zoom   F: fit");
  }
  return image;
}

}  // namespace

// The flat views drop one coordinate. The turned view rotates X and Y by yaw, then mixes the
// rotated y with Z and drops the depth. At yaw 0 and elevation 0 it equals the front view, at yaw
// 0 and elevation 90 the top view, and at yaw -90 and elevation 0 the side view.
QPointF ViewFrame::Project(const Point3& p) const {
  switch (kind) {
    case ViewKind::Top: return {p[0], p[1]};
    case ViewKind::Front: return {p[0], p[2]};
    case ViewKind::Side: return {p[1], p[2]};
    case ViewKind::Turned: break;
  }
  const double c = std::cos(yaw * kDegrees), s = std::sin(yaw * kDegrees);
  const double x = p[0] * c - p[1] * s, y = p[0] * s + p[1] * c;
  const double e = elevation * kDegrees;
  return {x, y * std::sin(e) + p[2] * std::cos(e)};
}

// With a 320 x 240 widget, scale 40 and centre (0, 0), the plane point (1, 1) lands at (200, 80):
// right of the middle and above it.
QPointF ViewFrame::ToWidget(const Point3& p) const {
  const QPointF v = Project(p) - centre;
  return {width / 2.0 + v.x() * scale, height / 2.0 - v.y() * scale};
}

ToolpathView::ToolpathView(Kind kind, QWidget* parent) : QWidget(parent) {
  frame_.kind = kind;
  setObjectName(QString(Title(kind)) + "View");
  setFocusPolicy(Qt::ClickFocus);
  setMinimumSize(160, 120);
  // paintEvent covers the whole widget with the layer or the plain background, so Qt need not
  // erase it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  pool_.setMaxThreadCount(1);
}

// A running drawing still uses this object to post its result, so the pool must be idle before the
// members go.
ToolpathView::~ToolpathView() {
  ++generation_;
  pool_.waitForDone();
}

void ToolpathView::SetReport(std::shared_ptr<const CheckReport> report) {
  data_.report = std::move(report);
  // The index pointed into the old report's pieces and means nothing in the new one.
  currentPiece_ = -1;
  MarkOutside();
  if (fitted_) Fit();
  Invalidate();
}

void ToolpathView::SetLimits(std::optional<std::pair<Point3, Point3>> limits) {
  if (limits == data_.limits) return;
  data_.limits = limits;
  MarkOutside();
  if (fitted_) Fit();
  Invalidate();
}

void ToolpathView::SetTool(std::optional<Point3> position) {
  if (position == tool_) return;
  tool_ = position;
  update();
}

void ToolpathView::SetCurrentPiece(int piece) {
  if (piece == currentPiece_) return;
  currentPiece_ = piece;
  update();
}

// Yaw wraps within a turn and elevation stops at straight up or down. A fitted view is fitted
// again, since the projected box changes its size with the angles.
void ToolpathView::Turn(double yawDegrees, double elevationDegrees) {
  frame_.yaw = std::fmod(yawDegrees, 360.0);
  frame_.elevation = std::clamp(elevationDegrees, -90.0, 90.0);
  if (fitted_) Fit();
  Invalidate();
}

// A piece is outside when any of its points lies beyond a limit.
void ToolpathView::MarkOutside() {
  // A fresh vector is built each time and never edited after it is stored, because a worker may
  // still hold the previous one. Testing the points is enough for straight segments: the limits
  // form a box, so a segment with both ends inside stays inside.
  data_.outside.reset();
  if (!data_.report || !data_.limits) return;
  const CheckReport& report = *data_.report;
  const auto& [low, high] = *data_.limits;
  auto outside = std::make_shared<QVector<bool>>(report.pieces.size(), false);
  for (qsizetype i = 0; i < report.pieces.size(); ++i) {
    const PreviewPiece& piece = report.pieces[i];
    for (int k = piece.first; k < piece.first + piece.count; ++k) {
      const Point3& p = report.points[k];
      for (int axis = 0; axis < 3; ++axis) {
        // With a high limit of 100, a point at 100.00005 still counts as inside and one at
        // 100.0002 as outside.
        if (p[axis] < low[axis] - kLimitTolerance || p[axis] > high[axis] + kLimitTolerance) {
          (*outside)[i] = true;
        }
      }
    }
  }
  data_.outside = std::move(outside);
}

// The program's extents and program zero; the limits when there is no program.
void ToolpathView::Fit() {
  fitted_ = true;
  frame_.width = width();
  frame_.height = height();
  QVector<Point3> corners{{0, 0, 0}};
  auto addBox = [&](const Point3& a, const Point3& b) {
    for (int i = 0; i < 8; ++i) corners.push_back({i & 1 ? b[0] : a[0], i & 2 ? b[1] : a[1], i & 4 ? b[2] : a[2]});
  };
  if (data_.report && data_.report->hasExtents) {
    addBox(data_.report->extentMin, data_.report->extentMax);
  } else if (data_.limits) {
    addBox(data_.limits->first, data_.limits->second);
  }
  QPointF low = frame_.Project(corners[0]), high = low;
  for (const Point3& c : corners) {
    const QPointF p = frame_.Project(c);
    low = {std::min(low.x(), p.x()), std::min(low.y(), p.y())};
    high = {std::max(high.x(), p.x()), std::max(high.y(), p.y())};
  }
  // The floor avoids a division by zero when everything projects to a point or a line, as with
  // zero alone or a flat program seen from the front.
  const double w = std::max(high.x() - low.x(), 1e-3), h = std::max(high.y() - low.y(), 1e-3);
  const double scale = std::min((width() - 2 * kMarginPx) / w, (height() - 2 * kMarginPx - kTitlePx) / h);
  // A widget smaller than its margins would give a zero or negative scale, which would collapse or
  // mirror the picture and break the divisions by scale elsewhere.
  frame_.scale = scale > 0 ? scale : 1;
  frame_.centre = (low + high) / 2;
  Invalidate();
}

// Only marks the layer; the drawing waits for paintEvent, so several changes before one repaint
// cost one drawing.
void ToolpathView::Invalidate() {
  layerValid_ = false;
  update();
}

// The size goes into the frame even when the view was zoomed or panned: such a view keeps its
// scale and centre, and the same plane point stays in the middle.
void ToolpathView::resizeEvent(QResizeEvent*) {
  frame_.width = width();
  frame_.height = height();
  if (fitted_) Fit();
  Invalidate();
}

// A small path is drawn here and now; a large one by the worker, one drawing at a time:
// a change during a drawing asks for the next once it is done.
void ToolpathView::StartDrawing() {
  frame_.width = width();
  frame_.height = height();
  const qreal ratio = devicePixelRatioF();
  const bool small = !data_.report || data_.report->points.size() <= kDrawnAtOncePoints;
  if (small) {
    layer_ = DrawLayer(frame_, data_, ratio);
    layerValid_ = true;
    return;
  }
  if (drawing_) return;
  drawing_ = true;
  const int generation = generation_;
  // The worker gets its own copies of the frame and of the data's pointers, so the view can
  // change, or take another report, without touching what is being drawn.
  pool_.start([this, generation, frame = frame_, data = data_, ratio] {
    QImage image = DrawLayer(frame, data, ratio);
    // The queued call runs on the widget's thread, so drawing_, layer_ and layerValid_ are never
    // touched by the worker itself.
    QMetaObject::invokeMethod(this, [this, generation, image = std::move(image)]() mutable {
      drawing_ = false;
      if (generation != generation_) return;
      layer_ = std::move(image);
      layerValid_ = true;
      update();
    }, Qt::QueuedConnection);
  });
}

void ToolpathView::paintEvent(QPaintEvent*) {
  if (!layerValid_) {
    ++generation_;
    StartDrawing();
  }
  QPainter painter(this);
  if (layer_.isNull()) {
    painter.fillRect(rect(), QColor::fromRgb(kBackground));
  } else {
    painter.drawImage(QRect(QPoint(0, 0), size()), layer_);  // the last picture meanwhile
  }
  // The overlay uses the current frame, so over an older picture its marks would sit in the wrong
  // place.
  if (layerValid_) DrawOverlay(painter);
}

void ToolpathView::DrawOverlay(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  const CheckReport* report = data_.report.get();
  // The piece number comes from the caller and may not fit the report; one out of range draws
  // nothing.
  if (report && currentPiece_ >= 0 && currentPiece_ < report->pieces.size()) {
    const PreviewPiece& piece = report->pieces[currentPiece_];
    QPolygonF line;
    for (int k = piece.first; k < piece.first + piece.count; ++k) line.append(ToWidget(report->points[k]));
    painter.setPen(QPen(QColor::fromRgb(kCurrent), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawPolyline(line);
  }
  if (tool_) {
    const QPointF t = ToWidget(*tool_);
    painter.setPen(QPen(QColor::fromRgb(kTool), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(t, 6, 6);
    painter.drawLine(t - QPointF(10, 0), t + QPointF(10, 0));
    painter.drawLine(t - QPointF(0, 10), t + QPointF(0, 10));
  }
}

void ToolpathView::mousePressEvent(QMouseEvent* event) { lastMouse_ = event->position().toPoint(); }

void ToolpathView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint now = event->position().toPoint();
  const QPoint d = now - lastMouse_;
  lastMouse_ = now;
  if (kind() == Kind::Turned && (event->buttons() & Qt::LeftButton)) {
    // Half a degree per pixel: dragging 10 pixels right lowers yaw by 5 degrees, and 10 pixels
    // down raises the elevation by 5.
    Turn(frame_.yaw - d.x() * 0.5, frame_.elevation + d.y() * 0.5);
    return;
  }
  if (!(event->buttons() & (Qt::LeftButton | Qt::MiddleButton | Qt::RightButton))) return;
  fitted_ = false;
  // The centre moves against the drag so that the drawing follows the pointer; y changes sign
  // because the widget's y runs down. At scale 40, dragging 40 pixels right moves the centre by -1
  // in x.
  frame_.centre -= QPointF(d.x() / frame_.scale, -d.y() / frame_.scale);
  Invalidate();
}

// Zooms about the point under the pointer, which stays where it is.
void ToolpathView::wheelEvent(QWheelEvent* event) {
  const QPointF at = event->position();
  const QPointF offset((at.x() - width() / 2.0), -(at.y() - height() / 2.0));
  const QPointF under = frame_.centre + offset / frame_.scale;
  // The factor is exponential, so equal turns forward and back cancel out. A usual notch of 120
  // zooms by about 1.2. The centre is worked out from the clamped scale, so at either end the view
  // doesn't drift.
  frame_.scale = std::clamp(frame_.scale * std::pow(1.0015, event->angleDelta().y()), 1e-3, 1e7);
  frame_.centre = under - offset / frame_.scale;
  fitted_ = false;
  Invalidate();
  event->accept();
}

void ToolpathView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F || event->key() == Qt::Key_Home) {
    // Fit() also sets fitted_, so the view follows resizes and new data again after a zoom or pan.
    Fit();
    return;
  }
  QWidget::keyPressEvent(event);
}
