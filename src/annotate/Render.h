#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <vector>

#include "annotate/Marks.h"

// Draws Frozen with Marks over it into Target, whose pixel (0, 0) shows the picture's
// point Origin. The overlay draws what changed into its own copy of the picture with it,
// and the capture is drawn with it from the selection's corner, so a file holds exactly
// what the user saw. The marks are drawn in their order, and a redaction works on the
// picture as the marks before it left it: a pixelated block over a solid box shows the
// box, not what it covers. Target must be Format_RGB32 or Format_ARGB32_Premultiplied;
// parts outside Frozen come out black.
void RenderMarks(const QImage& Frozen, const std::vector<TMark>& Marks, QImage& Target,
                 const QPoint& Origin);

// The area of a picture of Bounds whose pixels may change when those in Changed do: a
// pixelated block takes in any change within it, and a block after it that change.
QRect MarksReach(const std::vector<TMark>& Marks, const QRect& Bounds, const QRect& Changed);

// The selection of Frozen with the marks drawn over it, as a new image.
QImage RenderSelection(const QImage& Frozen, const std::vector<TMark>& Marks,
                       const QRect& Selection);
