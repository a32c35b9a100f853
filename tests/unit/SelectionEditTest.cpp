// How the overlay's selection follows drags and arrow keys, in physical pixels.
#include <gtest/gtest.h>

#include "annotate/SelectionEdit.h"

namespace {

// The screen every result is clipped to, in physical pixels.
const QRect kBounds(0, 0, 1920, 1080);

TEST(SelectionEdit, DragsSpanGripsResizeOrMoveAndStayOnTheScreen) {
  EXPECT_EQ(SpanSelection({600, 300}, {1100, 700}, kBounds), QRect(600, 300, 500, 400));
  EXPECT_EQ(SpanSelection({1100, 700}, {600, 300}, kBounds), QRect(600, 300, 500, 400))
      << "dragged up and to the left";
  // The drag ends off the screen, so the span stops at 1920 x 1080: width 1920 - 1800 = 120,
  // height 1080 - 1000 = 80.
  EXPECT_EQ(SpanSelection({1800, 1000}, {2500, 1500}, kBounds), QRect(1800, 1000, 120, 80));

  const QRect start(100, 100, 200, 100);  // right edge 300, bottom 200
  // Moving the left edge by 250 takes it from 100 to 350, past the right edge at 300, so the
  // result spans 300 to 350. A move of (-500, 2000) keeps the size and stops at x 0 and y 1080 -
  // 100 = 980.
  const struct {
    const char* name;
    TSelectionGrip grip;
    QPoint offset;
    QRect expected;
  } cases[] = {
      {"right edge out", TSelectionGrip::Right, {50, 0}, QRect(100, 100, 250, 100)},
      {"top-left corner in", TSelectionGrip::TopLeft, {10, 20}, QRect(110, 120, 190, 80)},
      {"left edge past the right one turns over",
       TSelectionGrip::Left,
       {250, 0},
       QRect(300, 100, 50, 100)},
      {"bottom edge", TSelectionGrip::Bottom, {0, -30}, QRect(100, 100, 200, 70)},
      {"moved", TSelectionGrip::Inside, {15, -5}, QRect(115, 95, 200, 100)},
      {"moved off the screen stops at its edge",
       TSelectionGrip::Inside,
       {-500, 2000},
       QRect(0, 980, 200, 100)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DragSelection(start, c.grip, c.offset, kBounds), c.expected) << c.name;

  EXPECT_EQ(SelectionGripAt(start, {100, 100}, 6), TSelectionGrip::TopLeft);
  // QRect's right() is 299 here (left + width - 1), and grips are hit within 6 pixels of that.
  // (200, 260) is 60 below the bottom, so it hits no grip.
  EXPECT_EQ(SelectionGripAt(start, {299, 150}, 6), TSelectionGrip::Right);
  EXPECT_EQ(SelectionGripAt(start, {200, 150}, 6), TSelectionGrip::Inside);
  EXPECT_EQ(SelectionGripAt(start, {200, 260}, 6), TSelectionGrip::None);
}

TEST(SelectionEdit, ArrowKeysMoveAndResizeAsTheRegionFrameDoes) {
  const QRect start(100, 100, 200, 100);
  // Without modifiers a key moves the selection by one pixel, and with Shift it moves the right or
  // bottom edge by one. Ctrl with Right widens by 10, while Ctrl with Shift and Down grows the
  // height by 1.
  const struct {
    TAreaKey key;
    bool shift, ctrl;
    QRect expected;
  } cases[] = {
      {TAreaKey::Left, false, false, QRect(99, 100, 200, 100)},
      {TAreaKey::Down, false, false, QRect(100, 101, 200, 100)},
      {TAreaKey::Right, true, false, QRect(100, 100, 201, 100)},
      {TAreaKey::Up, true, false, QRect(100, 100, 200, 99)},
      {TAreaKey::Right, false, true, QRect(100, 100, 210, 100)},
      {TAreaKey::Down, true, true, QRect(100, 100, 200, 101)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeySelection(start, c.key, c.shift, c.ctrl, kBounds), c.expected)
        << static_cast<int>(c.key) << " shift " << c.shift << " ctrl " << c.ctrl;
  EXPECT_EQ(KeySelection(QRect(0, 0, 1, 1), TAreaKey::Left, true, false, kBounds),
            QRect(0, 0, 1, 1))
      << "never smaller than a pixel";
  EXPECT_EQ(KeySelection(QRect(0, 0, 50, 50), TAreaKey::Left, false, false, kBounds),
            QRect(0, 0, 50, 50))
      << "never off the screen";
}

}  // namespace
