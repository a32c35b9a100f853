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

// The middle value of each channel over Area of Image. Unlike the mean, the median of a
// block of text on a plain ground is the ground alone: the ink's share, and with it which
// letters were there, does not reach the result.
QRgb blockMedian(const QImage& Image, const QRect& Area) {
  std::array<std::array<int, 256>, 3> counts{};
  for (int y = Area.top(); y <= Area.bottom(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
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

// The rectangle a pixelate mark covers in a picture of Bounds.
QRect pixelateRect(const TMark& Mark, const QRect& Bounds) {
  return MarkRect(Mark).intersected(Bounds);
}

// Calls Cell for each block of the pixelate mark's Rect that meets Area. Blocks are laid
// from the rectangle's corner, and the last of a row or column takes in what is left, so
// that none is shorter than a block: the blocks stay put while a corner is dragged.
template <class TCell>
void forEachCell(const TMark& Mark, const QRect& Rect, const QRect& Area, const TCell& Cell) {
  const QRect shown = Rect.intersected(Area);
  if (shown.isEmpty()) return;
  const int block = PixelateBlock(Mark);
  const int columns = PixelateCells(Rect.width(), block);
  const int rows = PixelateCells(Rect.height(), block);
  const auto edge = [block](int Start, int Length, int Cells, int Index) {
    return Start + (Index >= Cells ? Length : Index * block);
  };
  const int firstColumn = std::min((shown.left() - Rect.left()) / block, columns - 1);
  const int firstRow = std::min((shown.top() - Rect.top()) / block, rows - 1);
  for (int row = firstRow; row < rows; ++row) {
    const int top = edge(Rect.top(), Rect.height(), rows, row);
    if (top > shown.bottom()) break;
    const int bottom = edge(Rect.top(), Rect.height(), rows, row + 1);
    for (int column = firstColumn; column < columns; ++column) {
      const int left = edge(Rect.left(), Rect.width(), columns, column);
      if (left > shown.right()) break;
      const int right = edge(Rect.left(), Rect.width(), columns, column + 1);
      Cell(QRect(left, top, right - left, bottom - top));
    }
  }
}

// Pixelates the blocks of the mark that meet Needed. Each block is read whole from Work
// (the picture with the marks before this one drawn, whose pixel (0, 0) is the picture's
// point WorkOrigin), so a block comes out the same however much of it is drawn at a time,
// and shows nothing a mark below it covered.
void pixelate(QPainter& Painter, const QImage& Work, const QPoint& WorkOrigin, const TMark& Mark,
              const QRect& Bounds, const QRect& Needed) {
  const QRect workArea(WorkOrigin, Work.size());
  std::vector<std::pair<QRect, QRgb>> cells;
  forEachCell(Mark, pixelateRect(Mark, Bounds), Needed, [&](const QRect& Cell) {
    const QRect read = Cell.intersected(workArea);
    if (!read.isEmpty()) cells.emplace_back(Cell, blockMedian(Work, read.translated(-WorkOrigin)));
  });
  for (const auto& [cell, color] : cells) Painter.fillRect(cell, QColor(color));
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

void drawMark(QPainter& Painter, const TMark& Mark) {
  const int width = std::max(1, Mark.Style.Width);
  const QColor color = colorOf(Mark.Style.Color);
  switch (Mark.Kind) {
    case TMarkKind::Pixelate:
      return;  // drawn by pixelate, which reads the picture under it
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

// For each mark, the area whose pixels must be right once it is drawn for Area to come
// out right at the end: a pixelated block reads all of its pixels, so the marks before a
// block need it whole. All: the area the picture is needed in, before the first mark.
std::vector<QRect> neededAreas(const std::vector<TMark>& Marks, const QRect& Bounds,
                               const QRect& Area, QRect& All) {
  std::vector<QRect> needed(Marks.size());
  All = Area;
  QRect& area = All;
  for (std::size_t i = Marks.size(); i-- > 0;) {
    needed[i] = area;
    const TMark& mark = Marks[i];
    if (mark.Kind != TMarkKind::Pixelate || mark.Points.empty()) continue;
    forEachCell(mark, pixelateRect(mark, Bounds), area,
                [&](const QRect& Cell) { area = area.united(Cell); });
  }
  return needed;
}

// Draws the marks over Work, whose pixel (0, 0) is the picture's point Origin and which
// holds the picture there; Needed as neededAreas gives it.
void drawMarks(QImage& Work, const QPoint& Origin, const std::vector<TMark>& Marks,
               const QRect& Bounds, const std::vector<QRect>& Needed) {
  const QRect area(Origin, Work.size());
  QPainter painter(&Work);
  painter.translate(-Origin);
  painter.setClipRect(area);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  for (std::size_t i = 0; i < Marks.size(); ++i) {
    const TMark& mark = Marks[i];
    if (mark.Points.empty() || !MarkBounds(mark).intersects(area)) continue;
    if (mark.Kind == TMarkKind::Pixelate) {
      pixelate(painter, Work, Origin, mark, Bounds, Needed[i].intersected(area));
      continue;
    }
    painter.save();
    drawMark(painter, mark);
    painter.restore();
  }
}

void fillFrom(QImage& Target, const QImage& Frozen, const QPoint& Origin) {
  QPainter painter(&Target);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(Target.rect(), Qt::black);
  painter.drawImage(QPoint(0, 0), Frozen, QRect(Origin, Target.size()));
}

}  // namespace

QRect MarksReach(const std::vector<TMark>& Marks, const QRect& Bounds, const QRect& Changed) {
  QRect reach = Changed;
  for (const TMark& mark : Marks)
    if (mark.Kind == TMarkKind::Pixelate && !mark.Points.empty())
      forEachCell(mark, pixelateRect(mark, Bounds), reach,
                  [&](const QRect& Cell) { reach = reach.united(Cell); });
  return reach;
}

void RenderMarks(const QImage& Frozen, const std::vector<TMark>& Marks, QImage& Target,
                 const QPoint& Origin) {
  const QRect area(Origin, Target.size());
  QRect all;
  const std::vector<QRect> needed = neededAreas(Marks, Frozen.rect(), area, all);
  if (all == area) {
    fillFrom(Target, Frozen, Origin);
    drawMarks(Target, Origin, Marks, Frozen.rect(), needed);
    return;
  }
  // A block reaches beyond the target: the marks are drawn over the larger area, and the
  // target's part of it is kept.
  QImage work(all.size(), QImage::Format_RGB32);
  if (work.isNull()) return;
  fillFrom(work, Frozen, all.topLeft());
  drawMarks(work, all.topLeft(), Marks, Frozen.rect(), needed);
  QPainter painter(&Target);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(0, 0), work, area.translated(-all.topLeft()));
}

QImage RenderSelection(const QImage& Frozen, const std::vector<TMark>& Marks,
                       const QRect& Selection) {
  QImage result(Selection.size(), QImage::Format_RGB32);
  if (!result.isNull()) RenderMarks(Frozen, Marks, result, Selection.topLeft());
  return result;
}
