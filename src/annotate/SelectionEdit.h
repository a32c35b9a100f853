#pragma once

#include <QPoint>
#include <QRect>
#include <cstdint>

#include "capture/AreaGeometry.h"

// How the overlay's selection is changed by the pointer and the keys, in the picture's
// physical pixels. Plain geometry: the overlay calls it, the tests reach it directly.

// A part of the selection the pointer can take: a corner or an edge resizes, the inside
// moves.
enum class TSelectionGrip : std::uint8_t {
  None,
  Inside,
  TopLeft,
  Top,
  TopRight,
  Left,
  Right,
  BottomLeft,
  Bottom,
  BottomRight
};

// The grip under Point: handles reach Reach pixels around each corner and edge.
TSelectionGrip SelectionGripAt(const QRect& Selection, const QPoint& Point, int Reach);

// Selection as Grip dragged by Offset from Start leaves it, kept within Bounds: an edge
// dragged past the opposite one turns the rectangle over, a move keeps the size.
QRect DragSelection(const QRect& Start, TSelectionGrip Grip, const QPoint& Offset,
                    const QRect& Bounds);

// The rectangle a drag from From to To spans: From's pixel is in it, To lies just
// outside (a drag of 100 pixels selects 100); within Bounds.
QRect SpanSelection(const QPoint& From, const QPoint& To, const QRect& Bounds);

// What an arrow key does, as the region frame does it: alone it moves by 1, with Shift
// it resizes by 1, with Ctrl by 10 (Shift wins); within Bounds, at least 1 x 1.
QRect KeySelection(const QRect& Selection, TAreaKey Key, bool Shift, bool Ctrl,
                   const QRect& Bounds);
