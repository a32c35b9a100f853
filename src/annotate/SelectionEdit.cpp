/*
 * Turns pointer drags and arrow keys into new selection rectangles within Bounds. SelectionGripAt
 * picks what a press takes hold of. DragSelection maps each offset from the press to a rectangle
 * and resizes through SpanSelection. KeySelection reuses DragSelection's move. No state is kept.
 */
#include "annotate/SelectionEdit.h"

#include <algorithm>
#include <cstdlib>

TSelectionGrip SelectionGripAt(const QRect& Selection, const QPoint& Point, int Reach) {
  if (Selection.isEmpty()) return TSelectionGrip::None;
  const auto near = [Reach](int A, int B) { return std::abs(A - B) <= Reach; };
  const bool left = near(Point.x(), Selection.left());
  const bool right = near(Point.x(), Selection.right());
  const bool top = near(Point.y(), Selection.top());
  const bool bottom = near(Point.y(), Selection.bottom());
  // The point must lie within the selection grown by Reach on every side; otherwise a point far
  // along an edge's line would still count as near that edge.
  const bool acrossX =
      Point.x() >= Selection.left() - Reach && Point.x() <= Selection.right() + Reach;
  const bool acrossY =
      Point.y() >= Selection.top() - Reach && Point.y() <= Selection.bottom() + Reach;
  if (!acrossX || !acrossY) return TSelectionGrip::None;
  // Corners win over edges. For Selection (100, 100, 200 x 100), Reach 4 and Point (102, 197),
  // left and bottom are both near, which gives BottomLeft.
  if (top && left) return TSelectionGrip::TopLeft;
  if (top && right) return TSelectionGrip::TopRight;
  if (bottom && left) return TSelectionGrip::BottomLeft;
  if (bottom && right) return TSelectionGrip::BottomRight;
  if (top) return TSelectionGrip::Top;
  if (bottom) return TSelectionGrip::Bottom;
  if (left) return TSelectionGrip::Left;
  if (right) return TSelectionGrip::Right;
  return Selection.contains(Point) ? TSelectionGrip::Inside : TSelectionGrip::None;
}

QRect SpanSelection(const QPoint& From, const QPoint& To, const QRect& Bounds) {
  const int left = std::min(From.x(), To.x()), right = std::max(From.x(), To.x());
  const int top = std::min(From.y(), To.y()), bottom = std::max(From.y(), To.y());
  // To's own pixel is left out: from (10, 10) to (110, 60) gives QRect(10, 10, 100, 50), and equal
  // points give an empty rectangle.
  return QRect(left, top, right - left, bottom - top).intersected(Bounds);
}

QRect DragSelection(const QRect& Start, TSelectionGrip Grip, const QPoint& Offset,
                    const QRect& Bounds) {
  if (Grip == TSelectionGrip::Inside) {
    QRect moved = Start.translated(Offset);
    // Keeps the moved rectangle whole inside Bounds: with Bounds 0..1919 and width 300, a left of
    // 1700 becomes 1620. std::max keeps the range valid for a selection wider than Bounds, which
    // the intersection then trims.
    moved.moveLeft(std::clamp(moved.left(), Bounds.left(),
                              std::max(Bounds.left(), Bounds.right() - moved.width() + 1)));
    moved.moveTop(std::clamp(moved.top(), Bounds.top(),
                             std::max(Bounds.top(), Bounds.bottom() - moved.height() + 1)));
    return moved.intersected(Bounds);
  }
  // Edges as lines between pixels: right and bottom just outside the selection.
  int left = Start.left(), top = Start.top(), right = Start.right() + 1,
      bottom = Start.bottom() + 1;
  // A zero offset gives Start back through SpanSelection, and an edge dragged past its opposite
  // one is sorted there.
  switch (Grip) {
    case TSelectionGrip::TopLeft:
      left += Offset.x();
      top += Offset.y();
      break;
    case TSelectionGrip::Top:
      top += Offset.y();
      break;
    case TSelectionGrip::TopRight:
      right += Offset.x();
      top += Offset.y();
      break;
    case TSelectionGrip::Left:
      left += Offset.x();
      break;
    case TSelectionGrip::Right:
      right += Offset.x();
      break;
    case TSelectionGrip::BottomLeft:
      left += Offset.x();
      bottom += Offset.y();
      break;
    case TSelectionGrip::Bottom:
      bottom += Offset.y();
      break;
    case TSelectionGrip::BottomRight:
      right += Offset.x();
      bottom += Offset.y();
      break;
    default:
      return Start;
  }
  return SpanSelection(QPoint(left, top), QPoint(right, bottom), Bounds);
}

QRect KeySelection(const QRect& Selection, TAreaKey Key, bool Shift, bool Ctrl,
                   const QRect& Bounds) {
  const TAreaKeyMove move = AreaKeyMove(Key, Shift, Ctrl);
  if (move.Width || move.Height) {
    // A resize keeps the top-left corner fixed and never goes below 1 x 1 before it is trimmed to
    // Bounds.
    const int width = std::max(1, Selection.width() + move.Width);
    const int height = std::max(1, Selection.height() + move.Height);
    return QRect(Selection.topLeft(), QSize(width, height)).intersected(Bounds);
  }
  return DragSelection(Selection, TSelectionGrip::Inside, QPoint(move.Left, move.Top), Bounds);
}
