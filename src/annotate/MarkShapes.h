#pragma once

#include <QFont>
#include <QPainterPath>
#include <QRect>

#include "annotate/Marks.h"

// The outlines the renderer strokes and the hit test measures against.

// The length of an arrow's head at Width.
int MarkArrowHead(int Width);
// The line, polyline, rectangle or ellipse a mark strokes (the arrow without its head).
QPainterPath MarkPath(const TMark& Mark);
// The head of an arrow, a filled triangle at its second point.
QPainterPath MarkArrowHeadPath(const TMark& Mark);
// A text mark's font (the interface font at the mark's size) and the area it covers.
QFont MarkFont(const TMark& Mark);
QRect MarkTextRect(const TMark& Mark);
// Where the caret shows while a text is typed: after its last character.
QRect MarkTextCaret(const TMark& Mark);
