/*
 * Checks the screen grabber against a live X desktop: whole-monitor grabs, rectangles that reach
 * past the screen, grabs into a caller's surface, cursor blending, and the rectangles worked out
 * for windows from their frame and shadow extents. CaptureTest uses the shared PatternTest
 * fixture; patternMismatch returns an empty string when a bitmap agrees with the screen at the
 * given origin. Most screen grabs run twice, once through shared memory and once through plain
 * GetImage. WindowCaptureTest opens a framed top-level window with a native child and waits until
 * the window manager has framed it and both have painted. Window properties are changed with the
 * xprop tool, and HandleRect is checked before Capture.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Desktop.h"
#include "capture/Capture.h"
#include "capture/Cursor.h"
#include "platform/x11/X11Desktop.h"

// Rectangles in failure messages as their corners.
void PrintTo(const TRect& r, std::ostream* out) {
  *out << '(' << r.Left << ',' << r.Top << ")-(" << r.Right << ',' << r.Bottom << ')';
}

namespace {

using namespace testdesk;
using CaptureTest = PatternTest;

TEST_F(CaptureTest, HandleZeroGrabsTheMonitorUnderThePointerExactly) {
  // Both grab paths must give identical results.
  for (const bool shm : {true, false}) {
    TCapture capture(shm);
    EXPECT_EQ(capture.UsesSharedMemory(), shm);
    // The cursor is drawn by default, so it is turned off here to leave only the screen for the
    // comparison.
    EXPECT_TRUE(capture.ShowCursor());
    capture.SetShowCursor(false);
    TBitmap bitmap;
    capture.Capture(bitmap, 0u);
    EXPECT_EQ(bitmap.BitsPerPixel, 32);
    ASSERT_EQ(bitmap.Width, kScreenWidth);
    ASSERT_EQ(bitmap.Height, kScreenHeight);
    EXPECT_EQ(patternMismatch(bitmap, 0, 0), "") << (shm ? "shared memory" : "GetImage");
  }
}

TEST_F(CaptureTest, RectanglesKeepTheirSizeWithBlackWhereTheScreenEnds) {
  // Each rectangle is Left, Top, Right, Bottom, with Right and Bottom exclusive. For example,
  // {1900, 1070, 1950, 1100} is 50 x 30, of which only 20 x 10 lies on the 1920 x 1080 screen.
  const TRect cases[] = {
      {100, 50, 420, 290},       // inside
      {-30, -20, 50, 40},        // off the top-left corner
      {1900, 1070, 1950, 1100},  // off the bottom-right corner
      {-3, -2, 1923, 1083},      // larger than the screen on every side
      {2000, 0, 2100, 10},       // wholly right of the screen
      {-50, -50, -10, -10},      // wholly above and left
      {0, 1079, 1920, 1080},     // the last row
  };
  for (const bool shm : {true, false}) {
    TCapture capture(shm);
    capture.SetShowCursor(false);
    for (const TRect& rect : cases) {
      TBitmap bitmap;
      capture.Capture(bitmap, rect);
      ASSERT_EQ(bitmap.Width, rect.Width());
      ASSERT_EQ(bitmap.Height, rect.Height());
      // Again into the same, now dirty, bitmap: every byte must be written anew.
      std::memset(bitmap.Pixels.get(), 0xAB, bitmap.Stride * bitmap.Height);
      capture.Capture(bitmap, rect);
      EXPECT_EQ(patternMismatch(bitmap, rect.Left, rect.Top), "")
          << (shm ? "shared memory, " : "GetImage, ") << rect.Left << "," << rect.Top << " - "
          << rect.Right << "," << rect.Bottom;
    }
  }
}

TEST_F(CaptureTest, EmptyRectanglesGiveAnEmptyBitmap) {
  TCapture capture;
  // A zero width (10 to 10), Right before Left (30 to 20) and Bottom before Top (9 to 8) all count
  // as empty. The bitmap was sized 4 x 4 beforehand and must be shrunk to 0 x 0, not kept.
  for (const TRect& rect : {TRect{10, 10, 10, 20}, TRect{30, 30, 20, 40}, TRect{5, 9, 50, 8}}) {
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    capture.Capture(bitmap, rect);
    EXPECT_EQ(bitmap.Width, 0);
    EXPECT_EQ(bitmap.Height, 0);
  }
}

TEST_F(CaptureTest, CaptureIntoFillsOnlyTheRectangleAtTheSurfaceOrigin) {
  TCapture capture;
  capture.SetShowCursor(false);
  // A surface wider and taller than the grab, with padding at each row's end.
  constexpr int kWidth = 64, kHeight = 32;
  // Each row is 64 * 4 + 12 = 268 bytes, so the grab must step by kStride and not by width * 4.
  constexpr std::size_t kStride = kWidth * 4 + 12;
  std::vector<std::uint8_t> surface(kStride * kHeight, 0xCD);
  // Columns -10 to -1 and rows 1080 to 1089 are off the screen.
  const TRect rect{-10, 1070, 30, 1090};  // 40x20, partly off the left and bottom
  capture.CaptureInto(surface.data(), kStride, rect);
  TBitmap grabbed;
  grabbed.SetSize(rect.Width(), rect.Height());
  // Only the first 40 * 4 = 160 bytes of each of the first 20 rows come from the grab. They are
  // copied into a packed bitmap so that patternMismatch can check them.
  for (int y = 0; y < rect.Height(); ++y)
    std::memcpy(grabbed.Row(y), surface.data() + y * kStride, grabbed.Stride);
  EXPECT_EQ(patternMismatch(grabbed, rect.Left, rect.Top), "");
  // Every other byte (row padding, bytes past 160, rows 20 to 31) must still hold the 0xCD fill.
  for (int y = 0; y < kHeight; ++y) {
    for (std::size_t b = 0; b < kStride; ++b) {
      if (y >= rect.Height() || b >= static_cast<std::size_t>(rect.Width()) * 4) {
        ASSERT_EQ(surface[y * kStride + b], 0xCD) << "row " << y << " byte " << b;
      }
    }
  }
}

TEST_F(CaptureTest, CursorIsBlendedAtThePointerMinusItsHotspotAndNowhereElse) {
  movePointer(300, 200);
  pictaro::platform::X11Desktop screen;
  pictaro::platform::CursorImage cursor;
  ASSERT_TRUE(screen.readCursor(cursor));
  ASSERT_EQ(cursor.x, 300);
  ASSERT_EQ(cursor.y, 200);
  ASSERT_GT(cursor.width * cursor.height, 0);
  // For a hotspot at (1, 1), the image's top-left corner is at (299, 199).
  const int left = cursor.x - cursor.hotX;  // the image's place on the screen
  const int top = cursor.y - cursor.hotY;

  struct Case {
    const char* what;
    TRect rect;
  };
  const Case cases[] = {
      {"around the cursor", {250, 150, 350, 250}},
      {"cutting through it on the left and top", {left + 3, top + 4, left + 80, top + 80}},
      {"cutting through it on the right and bottom", {left - 50, top - 50, left + 3, top + 4}},
      {"beside it", {left + cursor.width, top, left + cursor.width + 40, top + 40}},
  };
  TCapture capture;
  for (const Case& c : cases) {
    TBitmap without, with;
    // Two grabs of the same rectangle, without and with the cursor. The expected result blends the
    // cursor into a copy of the first grab at the image's place relative to the rectangle.
    capture.SetShowCursor(false);
    capture.Capture(without, c.rect);
    capture.SetShowCursor(true);
    capture.Capture(with, c.rect);
    ASSERT_EQ(with.Width, c.rect.Width());
    TBitmap expected;
    expected.SetSize(without.Width, without.Height);
    std::memcpy(expected.Pixels.get(), without.Pixels.get(), without.Stride * without.Height);
    // In the left-and-top case the offset is (-3, -4), so BlendCursor must clip an image that
    // starts before the bitmap.
    BlendCursor(expected.Pixels.get(), expected.Stride, expected.Width, expected.Height,
                cursor.argb.data(), cursor.width, cursor.height, left - c.rect.Left,
                top - c.rect.Top);
    int changed = 0;
    for (int y = 0; y < with.Height; ++y)
      for (int x = 0; x < with.Width; ++x) {
        // The alpha byte is masked off, so only the colour channels are compared.
        const std::uint32_t got = pixelAt(with.Pixels.get(), with.Stride, x, y) & 0xffffff;
        ASSERT_EQ(got, pixelAt(expected.Pixels.get(), expected.Stride, x, y) & 0xffffff)
            << c.what << ": pixel " << x << "," << y;
        changed += got != (pixelAt(without.Pixels.get(), without.Stride, x, y) & 0xffffff);
      }
    // The "beside it" rectangle starts exactly at left + width, one column past the image, so no
    // pixel may change. In the other cases at least one must.
    if (std::string(c.what) == "beside it")
      EXPECT_EQ(changed, 0) << c.what;
    else
      EXPECT_GT(changed, 0) << c.what << ": the cursor did not show";
  }
}

// Windows of known geometry on the window manager's desktop.
class WindowCaptureTest : public ::testing::Test {
 protected:
  static constexpr QRgb kClient = 0xff123456;
  static constexpr QRgb kChild = 0xff654321;

  void SetUp() override {
    top_ = std::make_unique<ImageWidget>(solid(300, 200, kClient), Qt::Window);
    top_->setWindowTitle("Capture test");
    top_->setFixedSize(300, 200);
    child_ = new ImageWidget(solid(50, 40, kChild), Qt::Widget, top_.get());
    // The child gets an X window of its own, so its winId can be passed to HandleRect and Capture
    // as a separate handle.
    child_->setAttribute(Qt::WA_NativeWindow);  // an X window of its own
    child_->setGeometry(20, 30, 50, 40);
    top_->move(400, 300);
    top_->show();
    top_->raise();
    top_->activateWindow();
    // Qt learns the frame from _NET_FRAME_EXTENTS, independently of the grabber.
    ASSERT_TRUE(waitUntil([&] {
      // A frame geometry that differs from the client geometry shows that the window manager has
      // set the frame extents.
      return top_->painted && child_->painted && top_->frameGeometry() != top_->geometry();
    })) << "openbox did not frame the window";
    // Later grabs here leave the cursor on, so the pointer is moved off the window to keep the
    // colours uniform.
    movePointer(10, 1000);  // keep the cursor off the window
  }

  // A top-level window that no window manager frames, at (33, 44), 120 x 80.
  static std::unique_ptr<ImageWidget> showPopup() {
    // With the window manager bypassed, the popup gets no frame and its rectangle is just its
    // geometry.
    auto popup = std::make_unique<ImageWidget>(
        solid(120, 80, kClient),
        Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    popup->setGeometry(33, 44, 120, 80);
    popup->show();
    return popup;
  }

  std::unique_ptr<ImageWidget> top_;
  ImageWidget* child_ = nullptr;
};

TEST_F(WindowCaptureTest, ManagedTopLevelComesWithItsFrameAndAChildAsItself) {
  TCapture capture;
  capture.SetShowCursor(false);
  const QRect frame = top_->frameGeometry();
  const QRect client = top_->geometry();
  // QRect's right() and bottom() are inclusive, hence the + 1 to match TRect's exclusive edges.
  EXPECT_EQ(capture.HandleRect(static_cast<std::uint32_t>(top_->winId())),
            (TRect{frame.x(), frame.y(), frame.right() + 1, frame.bottom() + 1}));
  const QPoint childOnScreen = child_->mapToGlobal(QPoint(0, 0));
  // A child window is reported as its own on-screen area, without the parent's frame.
  EXPECT_EQ(capture.HandleRect(static_cast<std::uint32_t>(child_->winId())),
            (TRect{childOnScreen.x(), childOnScreen.y(), childOnScreen.x() + 50,
                   childOnScreen.y() + 40}));

  // The pixels: the client inside the frame, the child within it.
  TBitmap bitmap;
  // The grab is repeated until the content matches or waitUntil gives up, because the window may
  // not be fully drawn yet.
  ASSERT_TRUE(waitUntil([&] {
    capture.Capture(bitmap, static_cast<std::uint32_t>(top_->winId()));
    // (cx, cy) is the client area's offset inside the frame capture.
    const int cx = client.x() - frame.x();
    const int cy = client.y() - frame.y();
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) {
        const bool inChild = x >= 20 && x < 70 && y >= 30 && y < 70;
        if ((pixelAt(bitmap.Pixels.get(), bitmap.Stride, cx + x, cy + y) & 0xffffff) !=
            ((inChild ? kChild : kClient) & 0xffffff))
          return false;
      }
    return true;
  })) << "the client area in the frame capture is not the window's content";
  EXPECT_EQ(bitmap.Width, frame.width());
  EXPECT_EQ(bitmap.Height, frame.height());

  // A grab by the child's handle must be exactly its 50 x 40 area, all kChild.
  capture.Capture(bitmap, static_cast<std::uint32_t>(child_->winId()));
  ASSERT_EQ(bitmap.Width, 50);
  ASSERT_EQ(bitmap.Height, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x)
      ASSERT_EQ(pixelAt(bitmap.Pixels.get(), bitmap.Stride, x, y) & 0xffffff, kChild & 0xffffff)
          << x << "," << y;
}

TEST_F(WindowCaptureTest, UnmanagedTopLevelIsItsOwnGeometry) {
  const auto popup = showPopup();
  ASSERT_TRUE(waitUntil([&] { return popup->painted; }));
  TCapture capture;
  // 33 + 120 = 153 and 44 + 80 = 124.
  EXPECT_EQ(capture.HandleRect(static_cast<std::uint32_t>(popup->winId())),
            (TRect{33, 44, 153, 124}));
}

TEST_F(WindowCaptureTest, ClientSideShadowsAreCutFromTopLevelsOnly) {
  const auto popup = showPopup();
  ASSERT_TRUE(waitUntil([&] { return popup->painted; }));
  TCapture capture;
  struct Case {
    const char* what;
    QWidget* window;
    bool topLevel;
  };
  const Case cases[] = {{"framed", top_.get(), true},
                        {"unframed", popup.get(), true},
                        {"child control", child_, false}};
  for (const Case& c : cases) {
    const auto id = static_cast<std::uint32_t>(c.window->winId());
    const TRect before = capture.HandleRect(id);
    // A client drawing its own shadow says how wide it is: left, right, top, bottom.
    ASSERT_EQ(QProcess::execute("xprop", {"-id", QString::number(id), "-f", "_GTK_FRAME_EXTENTS",
                                          "32c", "-set", "_GTK_FRAME_EXTENTS", "4, 5, 6, 7"}),
              0);
    // Only top-level windows shrink by the shadow margins. For the popup, (33, 44, 153, 124)
    // becomes (37, 50, 148, 117). A child control keeps its rectangle.
    const TRect expected =
        c.topLevel ? TRect{before.Left + 4, before.Top + 6, before.Right - 5, before.Bottom - 7}
                   : before;
    EXPECT_EQ(capture.HandleRect(id), expected) << c.what;
  }
}

TEST_F(WindowCaptureTest, ExtentsOtherProgramsSetAreHeldToTheScreen) {
  const auto popup = showPopup();  // at (33, 44), 120 x 80
  ASSERT_TRUE(waitUntil([&] { return popup->painted; }));
  const auto id = static_cast<std::uint32_t>(popup->winId());
  const auto set = [&](const char* name, const char* values) {
    // An empty value list removes the property, so nothing from an earlier case remains.
    if (!*values) return QProcess::execute("xprop", {"-id", QString::number(id), "-remove", name});
    return QProcess::execute("xprop",
                             {"-id", QString::number(id), "-f", name, "32c", "-set", name, values});
  };
  const struct {
    const char* what;
    const char* frame;
    const char* shadow;
    TRect expected;
  } cases[] = {
      {"a frame reaching past the screen", "50, 0, 60, 0", "", {0, 0, 153, 124}},
      {"the largest frame a property holds",
       "4294967295, 4294967295, 4294967295, 4294967295",
       "",
       {0, 0, kScreenWidth, kScreenHeight}},
      {"a shadow larger than the window",
       "",
       "4294967295, 4294967295, 4294967295, 4294967295",
       {0, 0, 0, 0}},
      {"a shadow taller than the window", "", "0, 0, 200, 0", {0, 0, 0, 0}},
  };
  TCapture capture;
  capture.SetShowCursor(false);
  for (const auto& c : cases) {
    // Both properties are written for every case, so each case sees only its own extents.
    ASSERT_EQ(set("_NET_FRAME_EXTENTS", c.frame), 0);
    ASSERT_EQ(set("_GTK_FRAME_EXTENTS", c.shadow), 0);
    EXPECT_EQ(capture.HandleRect(id), c.expected) << c.what;
    TBitmap bitmap;
    capture.Capture(bitmap, id);
    // The grab's width follows HandleRect: 153, 1920, 0 and 0 in turn.
    EXPECT_EQ(bitmap.Width, c.expected.Width()) << c.what;
  }
}

TEST_F(WindowCaptureTest, AVanishedWindowIsReportedAndLeavesTheBitmapEmpty) {
  auto gone = std::make_unique<QWidget>();
  // The widget needs a native window so that it has an X id to keep after it is destroyed.
  gone->setAttribute(Qt::WA_NativeWindow);
  const auto id = static_cast<std::uint32_t>(gone->winId());
  gone.reset();
  // Pending events are processed after the widget is destroyed, before the grab is attempted.
  QCoreApplication::processEvents();
  TCapture capture;
  TBitmap bitmap;
  bitmap.SetSize(8, 8);
  // Capture must throw a runtime_error with exactly this message, and the bitmap that was 8 x 8
  // before must end up empty.
  try {
    capture.Capture(bitmap, id);
    FAIL() << "no error for a destroyed window";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The window to capture no longer exists");
  }
  EXPECT_TRUE(bitmap.Empty());
}

}  // namespace
