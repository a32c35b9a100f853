/*
 * Builds the shapes a mark is drawn and hit-tested with: the stroked outline, the arrow's head
 * triangle, and a text mark's font, box and caret. MarkPath and MarkArrowHeadPath both size the
 * head with MarkArrowHead, so the shortened shaft ends inside the triangle. The text helpers size
 * their font from MarkTextPixels in Marks.cpp and measure with QFontMetrics.
 */
#include "annotate/MarkShapes.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineF>
#include <algorithm>
#include <cmath>

// The head grows 3 pixels per width step and is never under 13: width 4 gives 22, and a width of 0
// or less counts as 1.
int MarkArrowHead(int Width) { return 10 + 3 * std::max(1, Width); }

QPainterPath MarkPath(const TMark& Mark) {
  QPainterPath path;
  if (Mark.Points.empty()) return path;
  switch (Mark.Kind) {
    case TMarkKind::Rectangle:
      path.addRect(QRectF(MarkRect(Mark)));
      break;
    case TMarkKind::Ellipse:
      path.addEllipse(QRectF(MarkRect(Mark)));
      break;
    case TMarkKind::Arrow: {
      // The shaft stops inside the head so that its square end never pokes out of the tip.
      const QLineF line(Mark.Points.front(), Mark.Points.back());
      const double head = MarkArrowHead(Mark.Style.Width);
      QLineF shaft = line;
      // Only 0.6 of the head is cut off: at width 4 a 100-pixel line keeps 86.8. A line no longer
      // than the head keeps its full length.
      if (line.length() > head) shaft.setLength(line.length() - head * 0.6);
      path.moveTo(shaft.p1());
      path.lineTo(shaft.p2());
      break;
    }
    default:
      path.moveTo(Mark.Points.front());
      for (std::size_t i = 1; i < Mark.Points.size(); ++i) path.lineTo(Mark.Points[i]);
      // A click without a drag still leaves a dot.
      if (Mark.Points.size() == 1) path.lineTo(QPointF(Mark.Points.front()) + QPointF(0.01, 0));
      break;
  }
  return path;
}

QPainterPath MarkArrowHeadPath(const TMark& Mark) {
  QPainterPath path;
  if (Mark.Points.size() < 2) return path;
  // The line runs from the last point back toward the first, so both sides, turned 25 degrees each
  // way, point back along the shaft from the tip.
  const QLineF line(Mark.Points.back(), Mark.Points.front());
  // Under a pixel the line has no usable direction, so no head is made.
  if (line.length() < 1) return path;
  const double head = MarkArrowHead(Mark.Style.Width);
  QLineF side1 = line, side2 = line;
  side1.setLength(head);
  side2.setLength(head);
  side1.setAngle(line.angle() + 25);
  side2.setAngle(line.angle() - 25);
  path.moveTo(line.p1());
  path.lineTo(side1.p2());
  path.lineTo(side2.p2());
  path.closeSubpath();
  return path;
}

QFont MarkFont(const TMark& Mark) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(MarkTextPixels(Mark.Style.Width));
  return font;
}

QRect MarkTextRect(const TMark& Mark) {
  if (Mark.Points.empty()) return {};
  const QFontMetrics metrics(MarkFont(Mark));
  // The huge box keeps the text from wrapping, so the result is the size of its own lines,
  // newlines included.
  const QRect text =
      metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, Mark.Text);
  // An empty text still gets one line's height and a pixel of width, so its bounds and caret have
  // an area.
  return QRect(Mark.Points.front(), text.size().expandedTo(QSize(1, metrics.height())));
}

QRect MarkTextCaret(const TMark& Mark) {
  if (Mark.Points.empty()) return {};
  const QFontMetrics metrics(MarkFont(Mark));
  // Lines follow each other a line spacing apart, as QPainter::drawText lays them.
  const qsizetype lines = Mark.Text.count(QLatin1Char('\n'));
  const QString last = Mark.Text.mid(Mark.Text.lastIndexOf(QLatin1Char('\n')) + 1);
  // Example: for "ab\ncd" there is one newline, so the caret sits at the advance of "cd" and one
  // line spacing down.
  const QPoint at = Mark.Points.front() + QPoint(metrics.horizontalAdvance(last),
                                                 static_cast<int>(lines) * metrics.lineSpacing());
  // At width 4 the text is 22 pixels, and 22/16 is 1, so the caret is 2 pixels wide.
  return QRect(at, QSize(std::max(2, MarkTextPixels(Mark.Style.Width) / 16), metrics.height()));
}
