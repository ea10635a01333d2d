// The toolpath picture: top (XY) and front (XZ) views side by side, feed moves solid,
// rapids dashed, the travel limits as a box, axes in machine coordinates (drawn by the
// plot program). Each view keeps one scale for both of its axes, so shapes are true.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/tando_sim/toolpath_plot.h"

namespace {

constexpr int kViewWidth = 700;   // pixels per view; the picture is two views wide
constexpr int kHeight = 620;
constexpr int kLeft = 70, kRight = 20, kTop = 50, kBottom = 50;  // margins inside a view

const QColor kFeedColour(0, 90, 200);
const QColor kRapidColour(210, 40, 40);
const QColor kOtherColour(150, 150, 150);
const QColor kLimitColour(0, 140, 60);

// Maps machine coordinates of two axes to pixels in one view.
struct ViewFrame {
  QRectF plot;            // pixel area of the drawing
  double lo[2], hi[2];    // machine range shown on the horizontal and vertical axes
  double pixelsPerUnit;

  QPointF Map(double h, double v) const {
    return {plot.left() + (h - lo[0]) * pixelsPerUnit, plot.bottom() - (v - lo[1]) * pixelsPerUnit};
  }
};

// The range of the limits and of the samples, padded, with one scale for both axes.
ViewFrame Frame(const Toolpath& path, int h, int v, QRectF plot) {
  double lo[2] = {path.limitMin[h], path.limitMin[v]}, hi[2] = {path.limitMax[h], path.limitMax[v]};
  for (const ToolpathSample& s : path.samples) {
    const double p[2] = {s.machine[h], s.machine[v]};
    for (int k = 0; k < 2; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  double span[2];
  for (int k = 0; k < 2; ++k) {
    span[k] = std::max(hi[k] - lo[k], 1e-6);
    lo[k] -= span[k] * 0.04;
    span[k] *= 1.08;
  }
  ViewFrame f{plot, {lo[0], lo[1]}, {}, std::min(plot.width() / span[0], plot.height() / span[1])};
  // Centre the shorter range in its direction.
  double extra[2] = {plot.width() / f.pixelsPerUnit - span[0], plot.height() / f.pixelsPerUnit - span[1]};
  for (int k = 0; k < 2; ++k) {
    f.lo[k] -= extra[k] / 2;
    f.hi[k] = f.lo[k] + span[k] + extra[k];
  }
  return f;
}

// A round step giving about six intervals over span: 1, 2 or 5 times a power of ten.
double TickStep(double span) {
  double raw = span / 6;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0}) {
    if (raw <= m * power) return m * power;
  }
  return 10 * power;
}

void DrawAxes(QPainter& p, const ViewFrame& f, const char* hName, const char* vName) {
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(f.plot);
  QFontMetrics metrics = p.fontMetrics();
  for (int k = 0; k < 2; ++k) {
    double step = TickStep(f.hi[k] - f.lo[k]);
    for (double t = std::ceil(f.lo[k] / step) * step; t <= f.hi[k]; t += step) {
      double value = std::abs(t) < step * 1e-9 ? 0.0 : t;
      QString label = QString::number(value, 'g', 6);
      if (k == 0) {
        QPointF at = f.Map(value, f.lo[1]);
        p.setPen(QColor(230, 230, 230));
        p.drawLine(QPointF(at.x(), f.plot.top()), QPointF(at.x(), f.plot.bottom()));
        p.setPen(Qt::black);
        p.drawText(QPointF(at.x() - metrics.horizontalAdvance(label) / 2.0, f.plot.bottom() + 16), label);
      } else {
        QPointF at = f.Map(f.lo[0], value);
        p.setPen(QColor(230, 230, 230));
        p.drawLine(QPointF(f.plot.left(), at.y()), QPointF(f.plot.right(), at.y()));
        p.setPen(Qt::black);
        p.drawText(QPointF(f.plot.left() - 6 - metrics.horizontalAdvance(label), at.y() + 5), label);
      }
    }
  }
  p.drawText(QPointF(f.plot.center().x() - 4, f.plot.bottom() + 36), hName);
  p.drawText(QPointF(f.plot.left() - 60, f.plot.top() - 8), vName);
}

void DrawLimits(QPainter& p, const ViewFrame& f, const Toolpath& path, int h, int v) {
  QPen pen(kLimitColour, 1.5, Qt::DashLine);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(f.Map(path.limitMin[h], path.limitMax[v]), f.Map(path.limitMax[h], path.limitMin[v])));
}

QPen PenFor(MoveKind kind) {
  switch (kind) {
    case MoveKind::Feed: return QPen(kFeedColour, 1.6);
    case MoveKind::Rapid: return QPen(kRapidColour, 1.2, Qt::DashLine);
    case MoveKind::Other: break;
  }
  return QPen(kOtherColour, 1.0, Qt::DotLine);
}

// One polyline per run of samples of the same kind; a run joins the sample before it.
void DrawPath(QPainter& p, const ViewFrame& f, const Toolpath& path, int h, int v) {
  const std::vector<ToolpathSample>& s = path.samples;
  size_t start = 0;
  while (start + 1 < s.size()) {
    MoveKind kind = s[start + 1].kind;
    QPainterPath line(f.Map(s[start].machine[h], s[start].machine[v]));
    size_t i = start + 1;
    for (; i < s.size() && s[i].kind == kind; ++i) line.lineTo(f.Map(s[i].machine[h], s[i].machine[v]));
    p.setPen(PenFor(kind));
    p.drawPath(line);
    start = i - 1;
  }
}

void DrawView(QPainter& p, const Toolpath& path, int h, int v, int x0, const char* title) {
  QRectF plot(x0 + kLeft, kTop, kViewWidth - kLeft - kRight, kHeight - kTop - kBottom);
  ViewFrame f = Frame(path, h, v, plot);
  const char* names[3] = {"X", "Y", "Z"};
  DrawAxes(p, f, names[h], names[v]);
  p.save();
  p.setClipRect(plot);
  DrawLimits(p, f, path, h, v);
  DrawPath(p, f, path, h, v);
  p.restore();
  p.setPen(Qt::black);
  p.drawText(QPointF(plot.left(), 20), title);
}

void DrawLegend(QPainter& p) {
  struct Item { const char* name; QPen pen; } items[] = {
      {"feed", PenFor(MoveKind::Feed)},
      {"rapid", PenFor(MoveKind::Rapid)},
      {"travel limits", QPen(kLimitColour, 1.5, Qt::DashLine)},
  };
  double x = kViewWidth * 2 - 330;
  for (const Item& item : items) {
    p.setPen(item.pen);
    p.drawLine(QPointF(x, 16), QPointF(x + 30, 16));
    p.setPen(Qt::black);
    p.drawText(QPointF(x + 36, 20), item.name);
    x += 46 + p.fontMetrics().horizontalAdvance(item.name);
  }
}

// Qt's notes about the environment (no runtime folder, no display) are not the user's
// concern here; real failures still show.
void QuietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
}

}  // namespace

bool DrawToolpathPng(const Toolpath& path, const char* pngPath, std::string& error) {
  // Fonts need a GUI application; no display is needed for drawing into an image.
  static int argc = 3;
  static char arg0[] = "tando-sim", arg1[] = "-platform", arg2[] = "offscreen";
  static char* argv[] = {arg0, arg1, arg2, nullptr};
  qInstallMessageHandler(QuietQtNotes);
  QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);

  QImage image(kViewWidth * 2, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    DrawView(p, path, 0, 1, 0, "Top (XY), machine coordinates");
    DrawView(p, path, 0, 2, kViewWidth, "Front (XZ), machine coordinates");
    DrawLegend(p);
  }
  bool saved = image.save(QString::fromLocal8Bit(pngPath), "PNG");
  if (!saved) error = std::string("cannot write ") + pngPath;
  delete app;
  return saved;
}
