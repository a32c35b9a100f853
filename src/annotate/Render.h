#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <vector>

#include "annotate/Marks.h"

// Draws Frozen with Marks over it into Target, whose pixel (0, 0) shows the picture's
// point Origin. The overlay draws what changed into its own copy of the picture with it,
// and the capture is drawn with it from the selection's corner, so a file holds exactly
// what the user saw. Target must be Format_RGB32 or Format_ARGB32_Premultiplied; parts
// outside Frozen come out black.
void RenderMarks(const QImage& Frozen, const std::vector<TMark>& Marks, QImage& Target,
                 const QPoint& Origin);

// The selection of Frozen with the marks drawn over it, as a new image.
QImage RenderSelection(const QImage& Frozen, const std::vector<TMark>& Marks,
                       const QRect& Selection);
