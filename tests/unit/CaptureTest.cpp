#include <gtest/gtest.h>

#include <QByteArray>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "FakeDesktop.h"
#include "capture/Capture.h"

// The main window owns a grabber; it must still come up where there is no display
// (offscreen tests), and a capture there must say why it failed.
TEST(CaptureWithoutDisplay, ConstructsAndThrowsOnUse) {
  const QByteArray display = qgetenv("DISPLAY");
  qunsetenv("DISPLAY");
  {
    TCapture capture;
    EXPECT_TRUE(capture.ShowCursor());
    TBitmap bitmap;
    EXPECT_THROW(capture.Capture(bitmap, TRect{0, 0, 10, 10}), std::runtime_error);
    EXPECT_THROW(capture.Capture(bitmap, 0u), std::runtime_error);
    try {
      capture.Capture(bitmap, 0x400001u);
      FAIL() << "a window capture without a display did not throw";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Cannot connect to the X display");
    }
    EXPECT_TRUE(bitmap.Empty());
    // An empty rectangle needs no screen.
    EXPECT_NO_THROW(capture.Capture(bitmap, TRect{5, 5, 5, 5}));
  }
  if (!display.isNull()) qputenv("DISPLAY", display);
}

namespace {

using pictaro::platform::ScreenBox;

std::uint32_t pixelAt(const TBitmap& Bitmap, int X, int Y) {
  const std::uint8_t* p = Bitmap.Pixels.get() + static_cast<std::size_t>(Y) * Bitmap.Stride + X * 4;
  return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

// A 3x3 white cursor with its hotspot in the middle, the pointer at (X, Y).
pictaro::platform::CursorImage whiteCursor(int X, int Y) {
  pictaro::platform::CursorImage cursor;
  cursor.x = X;
  cursor.y = Y;
  cursor.hotX = cursor.hotY = 1;
  cursor.width = cursor.height = 3;
  cursor.argb.assign(9, 0xFFFFFFFFu);
  return cursor;
}

}  // namespace

// The entire screen area takes the monitor under the pointer, else the nearest one; the
// whole root when the server reports no monitors.
TEST(CaptureOfTheScreen, TakesTheMonitorUnderThePointer) {
  struct Case {
    const char* name;
    std::vector<ScreenBox> monitors;
    std::optional<pictaro::platform::ScreenPoint> pointer;
    TRect expected;
  };
  const std::vector<ScreenBox> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  const Case cases[] = {
      {"pointer on the second", two, {{1925, 10}}, {1920, 0, 3200, 1024}},
      {"pointer on the first", two, {{1919, 1079}}, {0, 0, 1920, 1080}},
      {"pointer below the shorter one", two, {{2500, 1050}}, {1920, 0, 3200, 1024}},
      {"pointer unknown", two, std::nullopt, {0, 0, 1920, 1080}},
      {"no monitors", {}, {{1925, 10}}, {0, 0, 3200, 1080}},
  };
  for (const Case& c : cases) {
    auto desktop = std::make_unique<FakeDesktop>();
    desktop->Root = {0, 0, 3200, 1080};
    desktop->Monitors = c.monitors;
    desktop->Pointer = c.pointer;
    TCapture capture(std::move(desktop));
    EXPECT_EQ(capture.HandleRect(0), c.expected) << c.name;
  }
}

// What lies off the screen comes out black, the rest as the screen shows it, and the
// cursor lands with its hotspot on the pointer.
TEST(CaptureOfARectangle, OffTheScreenIsBlackAndTheCursorSitsOnItsHotspot) {
  auto owned = std::make_unique<FakeDesktop>();
  FakeDesktop& desktop = *owned;
  desktop.Root = {0, 0, 100, 80};
  desktop.Cursor = whiteCursor(85, 65);
  TCapture capture(std::move(owned));
  TBitmap bitmap;
  capture.Capture(bitmap, TRect{80, 60, 120, 90});
  ASSERT_EQ(bitmap.Width, 40);
  ASSERT_EQ(bitmap.Height, 30);
  EXPECT_EQ(pixelAt(bitmap, 0, 0), desktop.Colour(80, 60));
  EXPECT_EQ(pixelAt(bitmap, 19, 19), desktop.Colour(99, 79));
  EXPECT_EQ(pixelAt(bitmap, 20, 0), 0u) << "right of the screen";
  EXPECT_EQ(pixelAt(bitmap, 0, 20), 0u) << "below the screen";
  EXPECT_EQ(pixelAt(bitmap, 84 - 80, 64 - 60), 0xFFFFFFu) << "cursor's top-left";
  EXPECT_EQ(pixelAt(bitmap, 86 - 80, 66 - 60), 0xFFFFFFu) << "cursor's bottom-right";
  EXPECT_EQ(pixelAt(bitmap, 87 - 80, 67 - 60), desktop.Colour(87, 67));
  EXPECT_EQ(pixelAt(bitmap, 83 - 80, 63 - 60), desktop.Colour(83, 63));

  capture.SetShowCursor(false);
  capture.Capture(bitmap, TRect{80, 60, 120, 90});
  EXPECT_EQ(pixelAt(bitmap, 85 - 80, 65 - 60), desktop.Colour(85, 65));
}

// A window closed before its capture: the capture says so and leaves no picture behind.
TEST(CaptureOfAWindow, TakesItsAreaAndTellsWhenItIsGone) {
  auto owned = std::make_unique<FakeDesktop>();
  owned->Windows[0x400001] = {10, 20, 30, 40};
  TCapture capture(std::move(owned));
  TBitmap bitmap;
  capture.Capture(bitmap, 0x400001u);
  EXPECT_EQ(bitmap.Width, 30);
  EXPECT_EQ(bitmap.Height, 40);
  EXPECT_THROW(capture.Capture(bitmap, 0x400002u), EWindowGone);
  EXPECT_TRUE(bitmap.Empty());
}
