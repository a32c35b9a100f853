#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

// The marks a user draws over a frozen picture of the screen, as plain data: a list of
// shapes with their geometry (in the picture's physical pixels) and their style. What
// the overlay shows and what the written file holds are both drawn from this list by
// RenderMarks (Render.h).

enum class TMarkKind : std::uint8_t {
  Arrow,
  Line,
  Rectangle,
  Ellipse,
  Pen,       // a free stroke
  Marker,    // a free stroke, wide and translucent
  Text,      // Text written from Points[0], its top-left
  Step,      // a numbered disc centred on Points[0]
  Pixelate,  // redaction: the rectangle Points[0]..Points[1] in large blocks
  Solid,     // redaction: the rectangle filled with the colour
};
inline constexpr int kMarkKinds = 10;
// The longest text a text mark holds: a few paragraphs, drawn again at each key without a
// wait (a paste of a whole file would not be).
inline constexpr qsizetype kMarkTextLimit = 1000;

struct TMarkStyle {
  std::uint32_t Color = 0xFF0000;  // 0xRRGGBB
  int Width = 4;                   // line width; the size of a text or step
  friend bool operator==(const TMarkStyle&, const TMarkStyle&) = default;
};

struct TMark {
  TMarkKind Kind = TMarkKind::Rectangle;
  TMarkStyle Style;
  // Two points for the straight shapes and the rectangles (from, to), every point of a
  // stroke, one for a text or a step.
  std::vector<QPoint> Points;
  QString Text;    // at most kMarkTextLimit UTF-16 units
  int Number = 0;  // a step's number
  friend bool operator==(const TMark&, const TMark&) = default;
};

// The rectangle a mark's points span: the first point's pixel is in it, the last lies
// just outside, as for a selection (a drag of 100 pixels covers 100).
QRect MarkRect(const TMark& Mark);
// Every pixel a mark may change, in the picture's pixels.
QRect MarkBounds(const TMark& Mark);
// Whether Point lies on the mark (within Slack pixels of a line).
bool MarkHit(const TMark& Mark, const QPoint& Point, int Slack);

// The marks of one capture with their history: every change can be undone and redone,
// without limit, until the capture ends.
class TMarks {
 public:
  const std::vector<TMark>& Items() const { return FItems; }
  bool Empty() const { return FItems.empty(); }

  void Add(TMark Mark);
  // Replaces the mark at Index (an edit, as a move or a resize) as one step to undo.
  void Replace(std::size_t Index, TMark Mark);
  void MoveBy(std::size_t Index, const QPoint& Offset);
  void Remove(std::size_t Index);
  bool CanRedo() const { return !FRedo.empty(); }
  bool Undo();
  bool Redo();

  // The topmost mark under Point, or -1.
  int HitTest(const QPoint& Point, int Slack) const;
  // The number the next step gets: one more than the highest shown.
  int NextStep() const;

 private:
  void Remember();
  std::vector<TMark> FItems;
  std::vector<std::vector<TMark>> FUndo;
  std::vector<std::vector<TMark>> FRedo;
};

// The sizes a mark of Width is drawn with, shared by the renderer and the hit test.
int MarkTextPixels(int Width);
int MarkStepDiameter(int Width);
int MarkMarkerWidth(int Width);
// The side of a pixelated block over Rect: large enough that a block never shows a
// letter's shape (the smallest is larger than common interface text).
int PixelateBlock(const TMark& Mark);
inline constexpr int kPixelateMinBlock = 16;
// How many blocks a side of Length is cut into: the last takes in what is left over, so
// that none is shorter than Block (or than the side, where that is shorter).
int PixelateCells(int Length, int Block);
