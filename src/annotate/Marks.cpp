/*
 * Derives a mark's drawing sizes and its covered rectangle from its style and points, tests a
 * point against it, and keeps the list of marks with its history. Each change to TMarks first
 * copies the whole list onto the undo stack and empties the redo stack. Undo and Redo swap the
 * current list with the top of one stack and push it onto the other.
 */
#include "annotate/Marks.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <utility>

#include "annotate/MarkShapes.h"

// At the default width 4 these give text of 22 pixels, a step disc of 30 and a marker stroke of
// 16.
int MarkTextPixels(int Width) { return 10 + 3 * std::max(1, Width); }
int MarkStepDiameter(int Width) { return 18 + 3 * std::max(1, Width); }
int MarkMarkerWidth(int Width) { return 4 * std::max(1, Width); }

int PixelateBlock(const TMark& Mark) {
  // Smaller blocks keep the outline of each word; 16 pixels exceed the x-height of the
  // interface fonts at the usual sizes, and a block never outgrows the shorter side
  // beyond 48 so a wide strip still looks pixelated rather than flat.
  const QRect rect = MarkRect(Mark);
  // Example: a 200 by 30 area at width 16 gives min(200, 30, 48) = 30, so blocks of 30. A 10 by 10
  // area gives 16.
  return std::max(
      {kPixelateMinBlock, Mark.Style.Width, std::min({rect.width(), rect.height(), 48})});
}

// A side of 100 with blocks of 30 gives 3 cells. A side of 10 gives 0, raised to 1, and a block of
// 0 counts as 1.
int PixelateCells(int Length, int Block) { return std::max(1, Length / std::max(1, Block)); }

QRect MarkRect(const TMark& Mark) {
  if (Mark.Points.empty()) return {};
  int left = Mark.Points.front().x(), right = left;
  int top = Mark.Points.front().y(), bottom = top;
  for (const QPoint& p : Mark.Points) {
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  }
  // Points (0,0) and (100,50) give a 100 by 50 rectangle. Taking the minimum and maximum lets a
  // drag go in any direction.
  return QRect(left, top, right - left, bottom - top);
}

QRect MarkBounds(const TMark& Mark) {
  if (Mark.Points.empty()) return {};
  switch (Mark.Kind) {
    case TMarkKind::Pixelate:
    case TMarkKind::Solid:
      return MarkRect(Mark);
    case TMarkKind::Text:
      return MarkTextRect(Mark).adjusted(-2, -2, 2, 2);
    case TMarkKind::Step: {
      const int d = MarkStepDiameter(Mark.Style.Width);
      const QPoint c = Mark.Points.front();
      // At width 4 the disc is 30 across, so the box is 34 square around the centre.
      return QRect(c.x() - d / 2 - 2, c.y() - d / 2 - 2, d + 4, d + 4);
    }
    default: {
      // Half the pen each side, the arrow's head, and a pixel of antialiasing.
      const int width = Mark.Kind == TMarkKind::Marker ? MarkMarkerWidth(Mark.Style.Width)
                                                       : std::max(1, Mark.Style.Width);
      // At width 4 an arrow reaches 2 + 2 + 22 = 26 pixels past its points, and a marker reaches 8
      // + 2 = 10.
      const int reach =
          width / 2 + 2 + (Mark.Kind == TMarkKind::Arrow ? MarkArrowHead(Mark.Style.Width) : 0);
      return MarkRect(Mark).adjusted(-reach, -reach, reach, reach);
    }
  }
}

bool MarkHit(const TMark& Mark, const QPoint& Point, int Slack) {
  switch (Mark.Kind) {
    case TMarkKind::Pixelate:
    case TMarkKind::Solid:
    case TMarkKind::Text:
    case TMarkKind::Step:
      // These kinds are hit anywhere inside their bounds widened by Slack.
      return MarkBounds(Mark).adjusted(-Slack, -Slack, Slack, Slack).contains(Point);
    default: {
      // The bounds check rejects far points before a stroke path is built.
      if (!MarkBounds(Mark).adjusted(-Slack, -Slack, Slack, Slack).contains(Point)) return false;
      QPainterPathStroker stroker;
      const int width = Mark.Kind == TMarkKind::Marker ? MarkMarkerWidth(Mark.Style.Width)
                                                       : std::max(1, Mark.Style.Width);
      // Adding Slack on each side widens the hit band by twice Slack around MarkPath.
      stroker.setWidth(width + 2 * Slack);
      return stroker.createStroke(MarkPath(Mark)).contains(QPointF(Point));
    }
  }
}

void TMarks::Remember() {
  // The whole list is copied, so one step of history holds every mark. Any new change drops what
  // could be redone.
  FUndo.push_back(FItems);
  FRedo.clear();
}

void TMarks::Add(TMark Mark) {
  Remember();
  FItems.push_back(std::move(Mark));
}

void TMarks::Replace(std::size_t Index, TMark Mark) {
  // An identical mark records no step, so a restyle to the same style leaves the history as it is.
  if (Index >= FItems.size() || FItems[Index] == Mark) return;
  Remember();
  FItems[Index] = std::move(Mark);
}

void TMarks::MoveBy(std::size_t Index, const QPoint& Offset) {
  // Going through Replace makes a move a single undo step, and a zero offset records nothing.
  if (Index >= FItems.size() || Offset.isNull()) return;
  TMark moved = FItems[Index];
  for (QPoint& p : moved.Points) p += Offset;
  Replace(Index, std::move(moved));
}

void TMarks::Remove(std::size_t Index) {
  if (Index >= FItems.size()) return;
  Remember();
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(Index));
}

bool TMarks::Undo() {
  if (FUndo.empty()) return false;
  // The current list goes onto the redo stack and the last remembered one takes its place.
  FRedo.push_back(std::exchange(FItems, std::move(FUndo.back())));
  FUndo.pop_back();
  return true;
}

bool TMarks::Redo() {
  if (FRedo.empty()) return false;
  FUndo.push_back(std::exchange(FItems, std::move(FRedo.back())));
  FRedo.pop_back();
  return true;
}

int TMarks::HitTest(const QPoint& Point, int Slack) const {
  // The search counts down from the end, so the last item, which is the topmost, wins.
  for (std::size_t i = FItems.size(); i-- > 0;)
    if (MarkHit(FItems[i], Point, Slack)) return static_cast<int>(i);
  return -1;
}

int TMarks::NextStep() const {
  int highest = 0;
  for (const TMark& mark : FItems)
    if (mark.Kind == TMarkKind::Step) highest = std::max(highest, mark.Number);
  return highest + 1;
}
