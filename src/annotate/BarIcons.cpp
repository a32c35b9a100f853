/*
 * Draws the annotation bar's icons in code, as strokes and fills on an 18-unit square in a given
 * ink colour. BarIcon renders each icon into pixmaps at several device pixel ratios plus the
 * application's own, each ceil(18 × ratio) pixels square with the drawing scaled to fill it, and
 * gathers them in one QIcon from which Qt picks a size for the screen. paint holds one case for
 * each TBarIcon, sharing a round-capped pen and a filled arrow head; Undo and Redo share one
 * drawing, mirrored.
 */
#include "annotate/BarIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace {

// The pictures are drawn on a square of this side.
constexpr int kSide = 18;

// Round caps and joins give soft line ends; the default width is 1.6 units of the 18-unit square.
QPen line(const QColor& Ink, double Width = 1.6) {
  return QPen(Ink, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A filled head for an arrow ending at Tip, coming from From.
QPolygonF arrowHead(const QPointF& From, const QPointF& Tip, double Length) {
  const QPointF d = Tip - From;
  const double n = std::hypot(d.x(), d.y());
  // When From equals Tip the head points right, which avoids dividing by zero.
  const QPointF u = n > 0 ? d / n : QPointF(1, 0);
  const QPointF side(-u.y(), u.x());
  const QPointF base = Tip - u * Length;
  // A triangle whose base lies Length behind the tip, 0.55 × Length to each side: for Length 5,
  // corners 2.75 units either side of the shaft.
  return QPolygonF({Tip, base + side * (Length * 0.55), base - side * (Length * 0.55)});
}

// A curved arrow turning back to the left, for undo; redo is its mirror image.
void paintTurn(QPainter& Painter, const QColor& Ink) {
  QPainterPath path;
  path.moveTo(14.5, 14.5);
  // The curve rises from the lower right and turns left; the head is drawn filled with no pen at
  // its left end.
  path.cubicTo(15.5, 8.0, 10.0, 5.0, 4.5, 7.5);
  Painter.setPen(line(Ink, 1.8));
  Painter.drawPath(path);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(Ink);
  Painter.drawPolygon(arrowHead({8.0, 6.2}, {2.5, 8.5}, 5.0));
}

void paint(QPainter& Painter, TBarIcon Icon, const QColor& Ink) {
  // Each case starts from no brush and the default pen; every picture gets its own painter, so a
  // case's changes do not carry over.
  Painter.setBrush(Qt::NoBrush);
  Painter.setPen(line(Ink));
  switch (Icon) {
    case TBarIcon::Select: {
      // The pointer.
      const QPolygonF pointer(
          {{4, 2}, {4, 15}, {7.2, 12}, {9.6, 16.8}, {11.6, 15.8}, {9.3, 11.2}, {13.5, 11.2}});
      Painter.setBrush(Ink);
      Painter.setPen(line(Ink, 1.0));
      Painter.drawPolygon(pointer);
      return;
    }
    case TBarIcon::Arrow:
      // The shaft ends at 12,6, short of the tip, so its round cap stays under the filled head.
      Painter.drawLine(QPointF(3, 15), QPointF(12, 6));
      Painter.setPen(Qt::NoPen);
      Painter.setBrush(Ink);
      Painter.drawPolygon(arrowHead({3, 15}, {15.5, 2.5}, 6.5));
      return;
    case TBarIcon::Line:
      Painter.drawLine(QPointF(3, 15), QPointF(15, 3));
      return;
    case TBarIcon::Rectangle:
      Painter.drawRect(QRectF(2.5, 4.5, 13, 9));
      return;
    case TBarIcon::Ellipse:
      Painter.drawEllipse(QRectF(2, 4, 14, 10));
      return;
    case TBarIcon::Pen: {
      QPainterPath wave;
      wave.moveTo(2, 12);
      wave.cubicTo(5, 4, 8, 4, 9, 9);
      wave.cubicTo(10, 14, 13, 14, 16, 6);
      Painter.drawPath(wave);
      return;
    }
    case TBarIcon::Marker: {
      QColor wash = Ink;
      wash.setAlphaF(0.45);
      // A thick half-transparent stroke over a thin solid baseline.
      Painter.setPen(QPen(wash, 6, Qt::SolidLine, Qt::RoundCap));
      Painter.drawLine(QPointF(4, 9), QPointF(14, 9));
      Painter.setPen(line(Ink, 1.2));
      Painter.drawLine(QPointF(2, 15.5), QPointF(16, 15.5));
      return;
    }
    case TBarIcon::Text:
      Painter.setPen(Qt::NoPen);
      Painter.setBrush(Ink);
      Painter.drawRect(QRectF(3, 2.5, 12, 2.4));
      Painter.drawRect(QRectF(7.8, 2.5, 2.4, 13));
      return;
    case TBarIcon::Step:
      Painter.setPen(Qt::NoPen);
      Painter.setBrush(Ink);
      Painter.drawEllipse(QRectF(1.5, 1.5, 15, 15));
      // A figure one, cut out of the disc.
      Painter.setCompositionMode(QPainter::CompositionMode_Clear);
      Painter.setPen(line(Ink, 1.8));
      Painter.drawPolyline(QPolygonF({{7, 6.5}, {9.5, 4.8}, {9.5, 13.5}}));
      return;
    case TBarIcon::Pixelate:
      Painter.setPen(Qt::NoPen);
      Painter.setBrush(Ink);
      // The cells where row plus column is even are filled: five of the nine 4-unit cells, inside
      // a square outline.
      for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
          if ((row + column) % 2 == 0) Painter.drawRect(QRectF(3 + 4 * column, 3 + 4 * row, 4, 4));
      Painter.setBrush(Qt::NoBrush);
      Painter.setPen(line(Ink, 1.0));
      Painter.drawRect(QRectF(3, 3, 12, 12));
      return;
    case TBarIcon::Solid:
      Painter.setPen(Qt::NoPen);
      Painter.setBrush(Ink);
      Painter.drawRect(QRectF(2.5, 4.5, 13, 9));
      return;
    case TBarIcon::Undo:
      paintTurn(Painter, Ink);
      return;
    case TBarIcon::Redo:
      // Moving by 18 and flipping x maps each x to 18 − x, the mirror image of undo.
      Painter.translate(kSide, 0);
      Painter.scale(-1, 1);
      paintTurn(Painter, Ink);
      return;
    case TBarIcon::Copy:
      // Two sheets, the front one over the back one.
      Painter.drawRoundedRect(QRectF(2.5, 2.5, 9, 10), 1.2, 1.2);
      // Clearing the front sheet's filled area erases the back sheet's lines under it before the
      // front outline is drawn.
      Painter.setCompositionMode(QPainter::CompositionMode_Clear);
      Painter.setBrush(Ink);
      Painter.drawRoundedRect(QRectF(6.5, 5.5, 9, 10), 1.2, 1.2);
      Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
      Painter.setBrush(Qt::NoBrush);
      Painter.drawRoundedRect(QRectF(6.5, 5.5, 9, 10), 1.2, 1.2);
      return;
    case TBarIcon::Save:
      // Down into a tray.
      Painter.drawLine(QPointF(9, 2), QPointF(9, 9));
      Painter.drawPolyline(QPolygonF({{2.5, 11}, {2.5, 15.5}, {15.5, 15.5}, {15.5, 11}}));
      Painter.setPen(Qt::NoPen);
      Painter.setBrush(Ink);
      // The head points down from the top of the shaft into the tray.
      Painter.drawPolygon(arrowHead({9, 2}, {9, 12.5}, 5.5));
      return;
    case TBarIcon::Finish:
      Painter.setPen(line(Ink, 2.2));
      Painter.drawPolyline(QPolygonF({{3, 9.5}, {7.2, 13.8}, {15, 4.5}}));
      return;
    case TBarIcon::Cancel:
      Painter.setPen(line(Ink, 2.0));
      Painter.drawLine(QPointF(4, 4), QPointF(14, 14));
      Painter.drawLine(QPointF(14, 4), QPointF(4, 14));
      return;
  }
}

QPixmap picture(TBarIcon Icon, const QColor& Ink, double Ratio) {
  // At ratio 1.5 the side is 27; at 1.25 it is ceil(22.5) = 23, drawn at scale 23/18.
  const int side = static_cast<int>(std::ceil(kSide * Ratio));
  QPixmap pixmap(side, side);
  // The drawing covers only part of the square and Clear leaves holes, so the rest must start
  // transparent.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(side / double(kSide), side / double(kSide));
  paint(painter, Icon, Ink);
  painter.end();
  // Set after painting so the painter's own scale alone sizes the drawing; the pixmap then counts
  // as 18 logical pixels.
  pixmap.setDevicePixelRatio(side / double(kSide));
  return pixmap;
}

}  // namespace

QIcon BarIcon(TBarIcon Icon, const QColor& Ink) {
  QIcon icon;
  // Without an application the last ratio is 1.0; it may repeat one of the fixed ones.
  double ratios[] = {1.0, 1.5, 2.0, 3.0, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0};
  // Sorting adds the pixmaps in ascending order of ratio.
  std::sort(std::begin(ratios), std::end(ratios));
  for (const double ratio : ratios) icon.addPixmap(picture(Icon, Ink, ratio));
  return icon;
}
