#include <gtest/gtest.h>

#include <QByteArray>
#include <stdexcept>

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
