// The marks drawn over a frozen picture: their history, how they are drawn, and that a
// redaction leaves nothing of what it covers.
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <string>
#include <vector>

#include "annotate/Marks.h"
#include "annotate/Render.h"

namespace {

TMark mark(TMarkKind Kind, std::vector<QPoint> Points, std::uint32_t Color = 0xFF0000,
           int Width = 4) {
  TMark m;
  m.Kind = Kind;
  m.Style = {Color, Width};
  m.Points = std::move(Points);
  return m;
}

// A picture no mark's colour appears in: every pixel differs from its neighbours.
QImage picture(int Width, int Height) {
  QImage image(Width, Height, QImage::Format_RGB32);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) image.setPixel(x, y, qRgb(x * 7 & 0xFF, y * 5 & 0xFF, 0x31));
  return image;
}

// Where two images first differ, "" when they are the same.
std::string firstDifference(const QImage& A, const QImage& B) {
  if (A.size() != B.size()) return "the sizes differ";
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x)
      if (A.pixel(x, y) != B.pixel(x, y))
        return std::to_string(x) + "," + std::to_string(y) + ": " +
               QString::number(A.pixel(x, y), 16).toStdString() + " against " +
               QString::number(B.pixel(x, y), 16).toStdString();
  return {};
}

// One of every kind.
std::vector<TMark> everyKind() {
  TMark text = mark(TMarkKind::Text, {{20, 150}}, 0x00A000, 3);
  text.Text = QStringLiteral("Hello 안녕 こんにちは Привет");
  TMark step = mark(TMarkKind::Step, {{200, 40}}, 0x2040FF);
  step.Number = 3;
  return {mark(TMarkKind::Arrow, {{10, 10}, {120, 90}}),
          mark(TMarkKind::Line, {{130, 10}, {250, 30}}, 0x0000FF, 2),
          mark(TMarkKind::Rectangle, {{30, 100}, {90, 140}}),
          mark(TMarkKind::Ellipse, {{150, 60}, {230, 120}}, 0x00FFFF, 6),
          mark(TMarkKind::Pen, {{5, 190}, {40, 170}, {80, 195}, {120, 172}}, 0x101010, 3),
          mark(TMarkKind::Marker, {{150, 150}, {250, 160}, {200, 190}}, 0xFFFF00),
          text,
          step,
          mark(TMarkKind::Pixelate, {{100, 20}, {180, 70}}),
          mark(TMarkKind::Solid, {{230, 170}, {270, 195}}, 0x000000)};
}

// Marks over marks: a box, blocks over part of it, a stroke over the blocks and more
// blocks over those, each reading the picture as the ones before left it.
std::vector<TMark> layered() {
  return {mark(TMarkKind::Solid, {{40, 40}, {120, 100}}, 0x000000),
          mark(TMarkKind::Pixelate, {{80, 20}, {180, 130}}),
          mark(TMarkKind::Pen, {{90, 60}, {150, 90}, {200, 70}}, 0xFF00FF, 6),
          mark(TMarkKind::Pixelate, {{150, 50}, {250, 170}}, 0, 20)};
}

TEST(Marks, UndoAndRedoWalkEveryStateBackAndForth) {
  TMarks marks;
  std::vector<std::vector<TMark>> states{marks.Items()};
  marks.Add(mark(TMarkKind::Line, {{0, 0}, {10, 10}}));
  states.push_back(marks.Items());
  marks.Add(mark(TMarkKind::Rectangle, {{5, 5}, {20, 20}}));
  states.push_back(marks.Items());
  marks.MoveBy(0, {3, 4});
  states.push_back(marks.Items());
  TMark recoloured = marks.Items()[1];
  recoloured.Style.Color = 0x00FF00;
  marks.Replace(1, recoloured);
  states.push_back(marks.Items());
  marks.Remove(0);
  states.push_back(marks.Items());
  ASSERT_EQ(marks.Items().size(), 1u);
  EXPECT_EQ(marks.Items()[0].Style.Color, 0x00FF00u);

  // Changes that change nothing are no steps to undo.
  marks.MoveBy(0, {0, 0});
  marks.Replace(0, marks.Items()[0]);
  marks.Remove(7);

  for (std::size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(marks.Undo());
    EXPECT_EQ(marks.Items(), states[i - 1]) << "undo to state " << i - 1;
  }
  EXPECT_FALSE(marks.Undo());
  for (std::size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(marks.Redo());
    EXPECT_EQ(marks.Items(), states[i]) << "redo to state " << i;
  }
  EXPECT_FALSE(marks.Redo());

  // A new mark after an undo drops what could have been redone.
  marks.Undo();
  marks.Add(mark(TMarkKind::Ellipse, {{1, 1}, {2, 2}}));
  EXPECT_FALSE(marks.CanRedo());
  EXPECT_EQ(marks.Items().size(), 3u);
}

TEST(Marks, FindsTheTopmostMarkUnderThePointAndNumbersStepsOnward) {
  TMarks marks;
  marks.Add(mark(TMarkKind::Rectangle, {{10, 10}, {100, 100}}, 0xFF0000, 4));
  marks.Add(mark(TMarkKind::Line, {{0, 50}, {200, 50}}, 0x00FF00, 2));
  marks.Add(mark(TMarkKind::Solid, {{150, 150}, {180, 180}}));
  EXPECT_EQ(marks.HitTest({10, 30}, 3), 0) << "the rectangle's edge";
  EXPECT_EQ(marks.HitTest({50, 30}, 3), -1) << "inside an outline is not on it";
  EXPECT_EQ(marks.HitTest({10, 51}, 3), 1) << "where both are, the later one";
  EXPECT_EQ(marks.HitTest({160, 160}, 3), 2) << "a filled mark is hit anywhere inside";
  EXPECT_EQ(marks.HitTest({150, 60}, 3), -1);

  EXPECT_EQ(marks.NextStep(), 1);
  TMark step = mark(TMarkKind::Step, {{5, 5}});
  step.Number = marks.NextStep();
  marks.Add(step);
  step.Number = marks.NextStep();
  marks.Add(step);
  EXPECT_EQ(marks.NextStep(), 3);
  marks.Undo();
  EXPECT_EQ(marks.NextStep(), 2) << "an undone step gives its number back";
}

// The overlay draws what changed, piece by piece, into its copy of the picture; the file
// is drawn from the selection's corner at once. Both must give the same pixels.
TEST(Render, DrawingInPiecesGivesTheSamePixelsAsDrawingAtOnce) {
  const QImage frozen = picture(280, 200);
  for (const std::vector<TMark>& marks : {everyKind(), layered()}) {
    const QImage whole = RenderSelection(frozen, marks, frozen.rect());

    QImage pieces(frozen.size(), QImage::Format_RGB32);
    for (const int tile : {37, 64})
      for (int y = 0; y < frozen.height(); y += tile)
        for (int x = 0; x < frozen.width(); x += tile) {
          const QRect area = QRect(x, y, tile, tile).intersected(frozen.rect());
          QImage part(pieces.scanLine(y) + x * 4, area.width(), area.height(),
                      pieces.bytesPerLine(), QImage::Format_RGB32);
          RenderMarks(frozen, marks, part, area.topLeft());
        }
    EXPECT_EQ(firstDifference(pieces, whole), "");

    // A selection is the same pixels as the picture drawn whole, from its corner.
    const QRect selection(45, 33, 160, 120);
    EXPECT_EQ(firstDifference(RenderSelection(frozen, marks, selection), whole.copy(selection)),
              "");
  }
}

// Blocks over a box show the box: two screens that differ only under the box come out
// the same, also where a stroke and more blocks lie over those.
TEST(Render, BlocksOverASolidBoxShowTheBoxNotWhatItCovers) {
  const QImage one = picture(280, 200);
  QImage other = one;
  for (int y = 40; y < 100; ++y)
    for (int x = 40; x < 120; ++x) other.setPixel(x, y, qRgb(255 - x, 3 * y & 0xFF, 0xE0));
  std::vector<TMark> marks = layered();
  for (std::size_t shown = 1; shown <= marks.size(); ++shown) {
    const std::vector<TMark> first(marks.begin(), marks.begin() + static_cast<long>(shown));
    EXPECT_EQ(firstDifference(RenderSelection(one, first, one.rect()),
                              RenderSelection(other, first, other.rect())),
              "")
        << "with the first " << shown << " marks";
  }
}

// Every block of a pixelated area is at least 16 pixels each way (or the area's side,
// where that is shorter), whatever width the user chose and however thin the stripe: in a
// smaller block the shape of a letter shows through. Red counts the columns and green
// the rows, so every block comes out in a colour of its own and its size can be read back.
TEST(Render, PixelatedBlocksAreNeverSmallerThanSixteenPixels) {
  QImage ramp(256, 256, QImage::Format_RGB32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) ramp.setPixel(x, y, qRgb(x, y, 0x40));
  const QPoint corner(3, 5);
  for (const int width : {1, 4, 8, 16, 17, 24, 48, 64})
    for (const int across : {7, 16, 17, 31, 40, 100, 250})
      for (const int down : {1, 3, 12, 16, 17, 20, 33, 47, 100, 250}) {
        const QRect area(corner, QSize(across, down));
        const QImage drawn =
            RenderSelection(ramp,
                            {mark(TMarkKind::Pixelate,
                                  {area.topLeft(), area.bottomRight() + QPoint(1, 1)}, 0, width)},
                            ramp.rect());
        // The shortest run of one colour along each row and each column of the area.
        int shortestAcross = across, shortestDown = down;
        for (int y = area.top(); y <= area.bottom(); ++y)
          for (int x = area.left(), run = 1; x <= area.right(); ++x, ++run)
            if (x == area.right() || drawn.pixel(x + 1, y) != drawn.pixel(x, y)) {
              shortestAcross = std::min(shortestAcross, run);
              run = 0;
            }
        for (int x = area.left(); x <= area.right(); ++x)
          for (int y = area.top(), run = 1; y <= area.bottom(); ++y, ++run)
            if (y == area.bottom() || drawn.pixel(x, y + 1) != drawn.pixel(x, y)) {
              shortestDown = std::min(shortestDown, run);
              run = 0;
            }
        const std::string name = std::to_string(across) + " x " + std::to_string(down) +
                                 " at width " + std::to_string(width);
        ASSERT_GE(shortestAcross, std::min(16, across)) << name;
        ASSERT_GE(shortestDown, std::min(16, down)) << name;
      }
}

TEST(Render, UnmarkedPixelsStayAsTheScreenShowedThemAndMarksAreWhereDrawn) {
  const QImage frozen = picture(280, 200);
  const std::vector<TMark> marks = everyKind();
  const QImage drawn = RenderSelection(frozen, marks, frozen.rect());
  QRegion touched;
  for (const TMark& m : marks) touched += MarkBounds(m);
  int changed = 0;
  for (int y = 0; y < frozen.height(); ++y)
    for (int x = 0; x < frozen.width(); ++x)
      if (!touched.contains(QPoint(x, y))) {
        ASSERT_EQ(drawn.pixel(x, y), frozen.pixel(x, y)) << x << "," << y;
      } else {
        changed += drawn.pixel(x, y) != frozen.pixel(x, y);
      }
  EXPECT_GT(changed, 0);

  // Sample points on each mark.
  EXPECT_EQ(drawn.pixel(30, 120) & 0xFFFFFF, 0xFF0000u) << "rectangle's left edge";
  EXPECT_EQ(drawn.pixel(60, 120), frozen.pixel(60, 120)) << "inside the rectangle";
  EXPECT_EQ(drawn.pixel(65, 50) & 0xFFFFFF, 0xFF0000u) << "arrow's shaft";
  EXPECT_EQ(drawn.pixel(110, 83) & 0xFFFFFF, 0xFF0000u) << "arrow's head";
  EXPECT_EQ(drawn.pixel(190, 20) & 0xFFFFFF, 0x0000FFu) << "line";
  EXPECT_EQ(drawn.pixel(150, 90) & 0xFFFFFF, 0x00FFFFu) << "ellipse's left";
  EXPECT_EQ(drawn.pixel(250, 185) & 0xFFFFFF, 0x000000u) << "solid redaction";
  EXPECT_EQ(drawn.pixel(192, 40) & 0xFFFFFF, 0x2040FFu) << "step's disc";
  // The marker lets the picture through, tinted towards its yellow.
  const QRgb under = frozen.pixel(212, 183), marked = drawn.pixel(212, 183);
  EXPECT_NE(marked, under);
  EXPECT_GE(qRed(marked), qRed(under));
  EXPECT_GE(qGreen(marked), qGreen(under));
  EXPECT_LT(qBlue(marked), qBlue(under));
  EXPECT_GT(qBlue(marked), 0) << "the picture shows through";
  // Text in every script leaves ink in its own colour where it is written.
  const QRect text = MarkBounds(everyKind()[6]);
  int green = 0;
  for (int y = text.top(); y <= text.bottom(); ++y)
    for (int x = text.left(); x <= text.right(); ++x)
      green += drawn.pixel(x, y) == qRgb(0, 0xA0, 0);
  EXPECT_GT(green, 20);
}

// What an attacker does against a pixelated secret: draw every candidate the same way,
// pixelate each, and pick the one that comes out as the capture did. A redaction is
// sound only when every candidate comes out the same.
TEST(Render, PixelatedTextCannotBeMatchedBackToTheTextUnderIt) {
  const QStringList secrets = {QStringLiteral("4716 2039"), QStringLiteral("8853 1164"),
                               QStringLiteral("password1"), QStringLiteral("hunter2!!"),
                               QStringLiteral("IIIIIIIII"), QStringLiteral("WWWWMMMM")};
  for (const int pixels : {11, 14, 20, 28})
    for (const bool bold : {false, true}) {
      std::vector<QImage> drawn, redacted;
      for (const QString& secret : secrets) {
        QImage screen(260, 60, QImage::Format_RGB32);
        screen.fill(qRgb(250, 250, 245));
        QPainter painter(&screen);
        QFont font = QGuiApplication::font();
        font.setPixelSize(pixels);
        font.setBold(bold);
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 30));
        painter.drawText(QRect(8, 8, 250, 50), Qt::AlignLeft | Qt::AlignTop, secret);
        painter.end();
        drawn.push_back(screen);
        // The box a user drags over the text: a little more than the line.
        const TMark cover = mark(TMarkKind::Pixelate, {{4, 4}, {4 + 250, 10 + pixels * 3 / 2}});
        redacted.push_back(RenderSelection(screen, {cover}, screen.rect()));
      }
      for (std::size_t i = 1; i < drawn.size(); ++i) {
        ASSERT_NE(drawn[i], drawn[0]) << "the secrets must differ to begin with";
        EXPECT_EQ(redacted[i], redacted[0])
            << pixels << " px" << (bold ? " bold" : "") << ": \""
            << secrets[static_cast<qsizetype>(i)].toStdString() << "\" can be told from \""
            << secrets[0].toStdString() << "\" under the blocks";
      }
    }
}

TEST(Render, ASolidRedactionLeavesNoPixelOfWhatItCovers) {
  const QImage frozen = picture(64, 64);
  const QRect covered(10, 12, 30, 20);
  const QImage drawn = RenderSelection(
      frozen,
      {mark(TMarkKind::Solid, {covered.topLeft(), covered.bottomRight() + QPoint(1, 1)}, 0x202020)},
      frozen.rect());
  for (int y = covered.top(); y <= covered.bottom(); ++y)
    for (int x = covered.left(); x <= covered.right(); ++x)
      ASSERT_EQ(drawn.pixel(x, y), qRgb(0x20, 0x20, 0x20)) << x << "," << y;
  EXPECT_EQ(drawn.pixel(covered.right() + 1, covered.top()),
            frozen.pixel(covered.right() + 1, covered.top()));
}

TEST(Render, PartsOfASelectionOffThePictureComeOutBlack) {
  const QImage frozen = picture(40, 30);
  const QImage drawn = RenderSelection(frozen, {}, QRect(30, 20, 20, 20));
  EXPECT_EQ(drawn.pixel(0, 0), frozen.pixel(30, 20));
  EXPECT_EQ(drawn.pixel(15, 15), qRgb(0, 0, 0));
}

}  // namespace
