// Physical X pixels against Qt's logical ones on layouts of scaled screens, some of them
// left of or above the primary one.
#include <gtest/gtest.h>

#include <vector>

#include "capture/ScreenMap.h"

// GoogleTest picks these overloads to print a point or rectangle when an EXPECT_EQ on it fails, so
// the message shows its coordinates.
void PrintTo(const TScreenPoint& p, std::ostream* out) { *out << '(' << p.X << ',' << p.Y << ')'; }
void PrintTo(const TRect& r, std::ostream* out) {
  *out << '(' << r.Left << ',' << r.Top << ")-(" << r.Right << ',' << r.Bottom << ')';
}

namespace {

// Two 1600 x 1200 screens side by side at ratio 2 (QT_SCALE_FACTOR=2).
const std::vector<TScreenScale> kSideBySide = {{{0, 0, 1600, 1200}, 2.0},
                                               {{1600, 0, 3200, 1200}, 2.0}};
// A 1.5 screen left of and above a primary at ratio 2, a third at ratio 1 below it.
const std::vector<TScreenScale> kMixed = {
    {{-1920, -200, 0, 880}, 1.5}, {{0, 0, 2560, 1440}, 2.0}, {{0, 1440, 1280, 2464}, 1.0}};
// An empty layout: points map unchanged and no screen index is found (-1).
const std::vector<TScreenScale> kNone = {};

TEST(ScreenMap, PointsMapByTheScreenTheyLieOn) {
  // A screen's top-left keeps its number in both spaces and only the distance from it scales.
  // Physical (1700, 100) on the right screen gives 1600 + 100 / 2 = 1650 and 0 + 100 / 2 = 50.
  // Physical (-960, 100) on the 1.5 screen gives -1920 + 960 / 1.5 = -1280 and -200 + 300 / 1.5 =
  // 0.
  const struct {
    const char* what;
    const std::vector<TScreenScale>& screens;
    TScreenPoint physical;
    TScreenPoint logical;
  } cases[] = {
      {"left screen's origin", kSideBySide, {0, 0}, {0, 0}},
      {"inside the left screen", kSideBySide, {400, 300}, {200, 150}},
      {"right screen keeps its origin", kSideBySide, {1600, 0}, {1600, 0}},
      {"inside the right screen", kSideBySide, {1700, 100}, {1650, 50}},
      {"right screen's last pixel", kSideBySide, {3198, 1198}, {2399, 599}},
      {"negative origin", kMixed, {-1920, -200}, {-1920, -200}},
      {"inside the screen at negative coordinates", kMixed, {-960, 100}, {-1280, 0}},
      {"primary", kMixed, {100, 100}, {50, 50}},
      {"below the primary at ratio 1", kMixed, {640, 1940}, {640, 1940}},
      {"no screens: unscaled", kNone, {-7, 9}, {-7, 9}},
  };
  // Each case is checked in both directions, so every pair is also an exact round trip. The
  // last-pixel case uses 3198, an even offset from 1600, which halves to 799 with nothing lost.
  for (const auto& c : cases) {
    EXPECT_EQ(PhysicalToLogical(c.screens, c.physical.X, c.physical.Y), c.logical) << c.what;
    EXPECT_EQ(LogicalToPhysical(c.screens, c.logical.X, c.logical.Y), c.physical) << c.what;
  }
}

TEST(ScreenMap, PointsOffEveryScreenTakeTheNearestScreensMapping) {
  // (5000, 0) lies right of both screens and the right one is nearest, so x is 1600 + (5000 -
  // 1600) / 2 = 3300.
  EXPECT_EQ(PhysicalToLogical(kSideBySide, 5000, 0), (TScreenPoint{3300, 0}));
  // The nearest screen is the 1.5 one: -1920 + (-1080) / 1.5 = -2640, and -200 + (-800) / 1.5 =
  // -733.3, which the test expects as -733.
  EXPECT_EQ(PhysicalToLogical(kMixed, -3000, -1000), (TScreenPoint{-2640, -733}));
  EXPECT_EQ(ScreenOfPhysical(kMixed, 3000, 100), 1);
  // Logical (2000, 100) lies beyond the primary's logical width (1280): nearest is the
  // primary, not the ratio-1 screen below it.
  EXPECT_EQ(ScreenOfLogical(kMixed, 2000, 100), 1);
  EXPECT_EQ(ScreenOfPhysical(kNone, 0, 0), -1);
}

// The size is divided by the ratio of the screen holding the top-left corner. (1400, 0)-(2000,
// 400) starts on the left screen, so its corner becomes (700, 0) and its 600 x 400 size becomes
// 300 x 200, though its right edge lies on the right screen.
TEST(ScreenMap, RectanglesMapTheirCornerAndScaleTheirSizeByThatScreen) {
  const struct {
    const char* what;
    const std::vector<TScreenScale>& screens;
    TRect physical;
    TRect logical;
  } cases[] = {
      {"a window on the right-hand screen",
       kSideBySide,
       {1700, 100, 2100, 300},
       {1650, 50, 1850, 150}},
      {"a window across both screens takes its corner's ratio",
       kSideBySide,
       {1400, 0, 2000, 400},
       {700, 0, 1000, 200}},
      {"a window at negative coordinates", kMixed, {-960, 100, -660, 400}, {-1280, 0, -1080, 200}},
      {"a window below the primary", kMixed, {10, 1500, 110, 1600}, {10, 1500, 110, 1600}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PhysicalRectToLogical(c.screens, c.physical), c.logical) << c.what;
    EXPECT_EQ(LogicalRectToPhysical(c.screens, c.logical.Left, c.logical.Top, c.logical.Width(),
                                    c.logical.Height()),
              c.physical)
        << c.what;
  }
}

TEST(ScreenMap, EveryLogicalPointOnAScreenComesBackFromItsPhysicalPixel) {
  for (const auto* screens : {&kSideBySide, &kMixed})
    for (const TScreenScale& screen : *screens) {
      const TRect& n = screen.Native;
      // A screen's logical rows and columns start at its native corner and run over size / ratio,
      // e.g. 720 rows for the 1440-high primary at 2. Steps of 7 and 11 sample that grid, and
      // ASSERT stops at the first failing point.
      for (int y = n.Top; y < n.Top + n.Height() / screen.Ratio; y += 7)
        for (int x = n.Left; x < n.Left + n.Width() / screen.Ratio; x += 11) {
          const TScreenPoint physical = LogicalToPhysical(*screens, x, y);
          ASSERT_EQ(PhysicalToLogical(*screens, physical.X, physical.Y), (TScreenPoint{x, y}))
              << x << "," << y;
        }
    }
}

}  // namespace
