#pragma once

#include <QColor>
#include <QIcon>
#include <cstdint>

// The pictures of the overlay bar's buttons, drawn as outlines: a font need not hold the
// arrows and boxes a glyph would take (one that lacks it shows an empty box).
enum class TBarIcon : std::uint8_t {
  Select,
  Arrow,
  Line,
  Rectangle,
  Ellipse,
  Pen,
  Marker,
  Text,
  Step,
  Pixelate,
  Solid,
  Undo,
  Redo,
  Copy,
  Save,
  Finish,
  Cancel,
};

// The picture in Ink, sharp at the usual screen scales.
QIcon BarIcon(TBarIcon Icon, const QColor& Ink);
