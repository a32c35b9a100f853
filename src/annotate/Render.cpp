#include "annotate/Render.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <array>

#include "annotate/MarkShapes.h"

namespace {

QColor colorOf(std::uint32_t Rgb, int Alpha = 255) {
  return QColor((Rgb >> 16) & 0xFF, (Rgb >> 8) & 0xFF, Rgb & 0xFF, Alpha);
}

// The middle value of each channel over Area of Frozen. Unlike the mean, the median of a
// block of text on a plain ground is the ground alone: the ink's share, and with it which
// letters were there, does not reach the result.
QRgb blockMedian(const QImage& Frozen, const QRect& Area) {
  std::array<std::array<int, 256>, 3> counts{};
  for (int y = Area.top(); y <= Area.bottom(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(Frozen.constScanLine(y));
    for (int x = Area.left(); x <= Area.right(); ++x) {
      const QRgb c = row[x];
      ++counts[0][qRed(c)];
      ++counts[1][qGreen(c)];
      ++counts[2][qBlue(c)];
    }
  }
  const int half = (Area.width() * Area.height() + 1) / 2;
  std::array<int, 3> median{};
  for (std::size_t channel = 0; channel < 3; ++channel) {
    int seen = 0, value = 0;
    while (value < 255 && (seen += counts[channel][static_cast<std::size_t>(value)]) < half)
      ++value;
    median[channel] = value;
  }
  return qRgb(median[0], median[1], median[2]);
}

// Pixelates the part of the mark's rectangle that Clip (picture pixels) shows. Blocks are
// laid from the rectangle's corner and read from the frozen picture whole, so a block
// comes out the same however much of it is drawn at a time.
void pixelate(QPainter& Painter, const QImage& Frozen, const TMark& Mark, const QRect& Clip) {
  const QRect rect = MarkRect(Mark).intersected(Frozen.rect());
  const QRect shown = rect.intersected(Clip);
  if (shown.isEmpty()) return;
  const int block = PixelateBlock(Mark);
  const int firstX = rect.left() + (shown.left() - rect.left()) / block * block;
  const int firstY = rect.top() + (shown.top() - rect.top()) / block * block;
  for (int y = firstY; y <= shown.bottom(); y += block)
    for (int x = firstX; x <= shown.right(); x += block) {
      const QRect cell = QRect(x, y, block, block).intersected(rect);
      Painter.fillRect(cell, QColor(blockMedian(Frozen, cell)));
    }
}

// Strokes as a filled outline: the scanline filler gives every pixel the same coverage
// however the drawing is clipped, where Qt's fast line paths start from the clip's edge
// and come out a shade different in pieces than whole.
void stroke(QPainter& Painter, const QPainterPath& Path, const QColor& Color, double Width,
            Qt::PenCapStyle Cap, Qt::PenJoinStyle Join) {
  QPainterPathStroker stroker;
  stroker.setWidth(Width);
  stroker.setCapStyle(Cap);
  stroker.setJoinStyle(Join);
  Painter.fillPath(stroker.createStroke(Path), Color);
}

void drawMark(QPainter& Painter, const QImage& Frozen, const TMark& Mark, const QRect& Clip) {
  const int width = std::max(1, Mark.Style.Width);
  const QColor color = colorOf(Mark.Style.Color);
  switch (Mark.Kind) {
    case TMarkKind::Pixelate:
      pixelate(Painter, Frozen, Mark, Clip);
      return;
    case TMarkKind::Solid:
      Painter.fillRect(MarkRect(Mark), color);
      return;
    case TMarkKind::Text:
      Painter.setFont(MarkFont(Mark));
      Painter.setPen(color);
      Painter.drawText(MarkTextRect(Mark), Qt::AlignLeft | Qt::AlignTop, Mark.Text);
      return;
    case TMarkKind::Step: {
      const int d = MarkStepDiameter(Mark.Style.Width);
      const QRectF disc(QPointF(Mark.Points.front()) - QPointF(d / 2.0, d / 2.0), QSizeF(d, d));
      Painter.setPen(Qt::NoPen);
      Painter.setBrush(color);
      Painter.drawEllipse(disc);
      // White figures, or black ones on a light disc.
      const bool light = qGray(color.rgb()) > 160;
      Painter.setPen(light ? Qt::black : Qt::white);
      QFont font = MarkFont(Mark);
      font.setPixelSize(d * 3 / 5);
      font.setBold(true);
      Painter.setFont(font);
      Painter.drawText(disc, Qt::AlignCenter, QString::number(Mark.Number));
      return;
    }
    case TMarkKind::Marker:
      // One outline for the whole stroke: where it crosses itself it is not darker.
      stroke(Painter, MarkPath(Mark), colorOf(Mark.Style.Color, 96),
             MarkMarkerWidth(Mark.Style.Width), Qt::RoundCap, Qt::RoundJoin);
      return;
    case TMarkKind::Arrow: {
      QPainterPath arrow;
      QPainterPathStroker stroker;
      stroker.setWidth(width);
      stroker.setCapStyle(Qt::FlatCap);
      arrow.setFillRule(Qt::WindingFill);
      arrow.addPath(stroker.createStroke(MarkPath(Mark)));
      arrow.addPath(MarkArrowHeadPath(Mark));
      Painter.fillPath(arrow, color);
      return;
    }
    default:
      stroke(Painter, MarkPath(Mark), color, width, Qt::RoundCap, Qt::RoundJoin);
      return;
  }
}

}  // namespace

void RenderMarks(const QImage& Frozen, const std::vector<TMark>& Marks, QImage& Target,
                 const QPoint& Origin) {
  const QRect area(Origin, Target.size());
  QPainter painter(&Target);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(Target.rect(), Qt::black);
  painter.drawImage(QPoint(0, 0), Frozen, area);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.translate(-Origin);
  painter.setClipRect(area);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  for (const TMark& mark : Marks) {
    if (mark.Points.empty() || !MarkBounds(mark).intersects(area)) continue;
    painter.save();
    drawMark(painter, Frozen, mark, area);
    painter.restore();
  }
}

QImage RenderSelection(const QImage& Frozen, const std::vector<TMark>& Marks,
                       const QRect& Selection) {
  QImage result(Selection.size(), QImage::Format_RGB32);
  if (!result.isNull()) RenderMarks(Frozen, Marks, result, Selection.topLeft());
  return result;
}
