// The window highlighter on the real desktop: where its ring lands, what the ring looks
// like on the screen, and which window it picks.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Desktop.h"
#include "MainControls.h"
#include "TempHome.h"
#include "app/Hooks.h"
#include "app/Pictaro.h"
#include "capture/Line.h"
#include "platform/x11/WindowManager.h"
#include "platform/x11/X11Desktop.h"

namespace {

using namespace testdesk;

enum { kEntireScreen = 0, kRegion = 1, kActiveWindow = 2, kControl = 3, kWebPage = 4, kColour = 5 };

std::string text(int left, int top, int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(left) + "+" +
         std::to_string(top);
}

// The ring around a framed window, worked out from the window manager's own account:
// the client window's place on the root (xwininfo) widened by the frame's extents
// (_NET_FRAME_EXTENTS, as left, right, top, bottom).
std::string ringAroundFrameOf(WId window) {
  const auto output = [](const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
  };
  const QString id = QString::number(window);
  const QString info = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
  const auto field = [&](const char* label) {
    const auto match =
        QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"))
            .match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
  };
  const auto extents =
      QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"))
          .match(output(QStringLiteral("xprop"),
                        {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")}));
  if (!extents.hasMatch()) return "no frame extents on the window";
  const int left = extents.captured(1).toInt(), right = extents.captured(2).toInt();
  const int top = extents.captured(3).toInt(), bottom = extents.captured(4).toInt();
  if (top <= 0) return "a frame without a title bar";
  return text(field("Absolute upper-left X") - left - 1, field("Absolute upper-left Y") - top - 1,
              field("Width") + left + right + 2, field("Height") + top + bottom + 2);
}

constexpr QRgb kTargetColour = 0x3366cc;
constexpr QRgb kCoverColour = 0x00ff00;

class HighlighterTest : public PatternTest {
 protected:
  void SetUp() override {
    PatternTest::SetUp();
    if (HasFatalFailure()) return;
    window = std::make_unique<TFrmPictaro>(QStringList{QStringLiteral("pictaro")});
    Controls(*window).ChkArea->setCurrentIndex(kControl);
    // A 100 x 20 control at (50, 60), above the pattern, with the pointer on it.
    target = std::make_unique<ImageWidget>(
        solid(100, 20, kTargetColour),
        Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    target->setGeometry(50, 60, 100, 20);
    target->show();
    target->raise();
    ASSERT_TRUE(waitUntil([&] { return target->painted; }));
    movePointer(100, 70);
  }
  void TearDown() override {
    line.reset();
    target.reset();
    window.reset();
  }

  // The highlighter as the program creates it at start, with its timer stopped so that
  // each tick is the test's own.
  void createLine() {
    line = std::make_unique<TFrmLine>(LineHooksOf(*window));
    ASSERT_TRUE(line->isVisible()) << "window-control area: the ring shows from the start";
    line->TmrFollow->stop();
  }

  // Shown where the window manager puts it, framed and focused.
  void showMainWindow() {
    window->move(600, 300);
    window->show();
    ASSERT_TRUE(waitUntil([&] {
      return pictaro::platform::activeWindow() == static_cast<std::uint32_t>(window->winId());
    })) << "the main window never became active";
  }

  // The ring's window as the X server has it.
  std::string ringOnScreen() {
    QGuiApplication::sync();
    const auto box =
        pictaro::platform::X11Desktop().windowArea(static_cast<std::uint32_t>(line->winId()));
    return box ? text(box->x, box->y, box->width, box->height) : "gone";
  }

  // The first pixel, around and in the ring at (49, 59) of 102 x 22, that is not what
  // belongs there: the pattern (or the cover) around it, the dashes on the ring
  // from dash number firstDash on, clockwise from the top-left, and the target inside.
  // "" when all are.
  static std::string ringMismatch(long firstDash, const QRect& cover = {}) {
    const TRect ring{49, 59, 151, 81};
    TCapture capture;
    capture.SetShowCursor(false);
    TBitmap bitmap;
    capture.Capture(bitmap, TRect{ring.Left - 1, ring.Top - 1, ring.Right + 1, ring.Bottom + 1});
    const int w = ring.Width();
    const int h = ring.Height();
    // Ring pixels in drawing order, in ring coordinates.
    std::vector<std::pair<int, int>> order;
    for (int x = 0; x < w; ++x) order.emplace_back(x, 0);
    for (int y = 1; y < h; ++y) order.emplace_back(w - 1, y);
    for (int x = w - 2; x >= 0; --x) order.emplace_back(x, h - 1);
    for (int y = h - 2; y >= 1; --y) order.emplace_back(0, y);
    std::vector<long> dash(static_cast<std::size_t>(w * h), -1);
    for (std::size_t i = 0; i < order.size(); ++i)
      dash[static_cast<std::size_t>(order[i].second * w + order[i].first)] = firstDash + long(i);

    for (int y = -1; y <= h; ++y) {
      for (int x = -1; x <= w; ++x) {
        const int sx = ring.Left + x;
        const int sy = ring.Top + y;
        std::uint32_t expected;
        const char* what;
        if (x < 0 || y < 0 || x >= w || y >= h) {
          const bool covered = cover.contains(sx, sy);
          expected = covered ? kCoverColour : patternAt(sx, sy);
          what = covered ? "the cover around the ring" : "the pattern around the ring";
        } else if (const long n = dash[static_cast<std::size_t>(y * w + x)]; n >= 0) {
          expected = n % 8 < 5 ? 0x000000 : 0xffffff;
          what = n % 8 < 5 ? "a black dash" : "a white dash";
        } else {
          expected = kTargetColour;
          what = "the target inside the ring";
        }
        const std::uint32_t got =
            pixelAt(bitmap.Pixels.get(), bitmap.Stride, x + 1, y + 1) & 0xffffff;
        if (got != expected) {
          std::ostringstream out;
          out << "screen " << sx << "," << sy << " is 0x" << std::hex << got << ", not " << what
              << " 0x" << expected;
          return out.str();
        }
      }
    }
    return {};
  }

  TempHome home;
  std::unique_ptr<TFrmPictaro> window;
  std::unique_ptr<ImageWidget> target;
  std::unique_ptr<TFrmLine> line;
};

// 102 x 22 is a ring of 244 pixels, 244 mod 8 = 4: the next tick starts the pattern four
// pixels further on, and the pointer inside the ring still finds the target.
TEST_F(HighlighterTest, ControlUnderThePointerGetsDashesOnePixelOutsideThatCrawl) {
  createLine();
  EXPECT_EQ(ringOnScreen(), "102x22+49+59");
  std::string mismatch;
  EXPECT_TRUE(waitUntil([&] { return (mismatch = ringMismatch(0)).empty(); }))
      << "first tick: " << mismatch;

  line->TmrFollowTimer();
  EXPECT_EQ(ringOnScreen(), "102x22+49+59");
  EXPECT_TRUE(waitUntil([&] { return (mismatch = ringMismatch(244)).empty(); }))
      << "second tick: " << mismatch;
}

// Windows raised later would hide an override-redirect window for good; each tick puts
// the ring back on top.
TEST_F(HighlighterTest, AWindowRaisedOverTheRingIsToppedByTheNextTick) {
  createLine();
  std::string mismatch;
  ASSERT_TRUE(waitUntil([&] { return (mismatch = ringMismatch(0)).empty(); })) << mismatch;
  // Across the ring's top edge, clear of the target and the pointer.
  const QRect strip(30, 50, 200, 10);
  ImageWidget cover(solid(strip.width(), strip.height(), kCoverColour),
                    Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
  cover.setGeometry(strip);
  cover.show();
  cover.raise();
  ASSERT_TRUE(waitUntil([&] { return cover.painted; }));
  ASSERT_TRUE(waitUntil([&] { return !ringMismatch(0, strip).empty(); }))
      << "the cover never hid the ring";
  line->TmrFollowTimer();
  EXPECT_TRUE(waitUntil([&] { return (mismatch = ringMismatch(244, strip)).empty(); })) << mismatch;
}

TEST_F(HighlighterTest, PointerRestingOnTheRingOutlinesTheMainWindowInItsFrame) {
  showMainWindow();
  createLine();
  ASSERT_EQ(ringOnScreen(), "102x22+49+59");
  movePointer(60, 59);  // on the ring's top edge, just above the target
  line->TmrFollowTimer();
  // The frame with its title bar is outlined.
  EXPECT_EQ(ringOnScreen(), ringAroundFrameOf(window->winId()));
}

TEST_F(HighlighterTest, OtherAreasLeaveTheRingWhereItIsAndActiveWindowFollowsTheFocus) {
  createLine();
  movePointer(700, 400);  // onto the full-screen pattern window
  for (const int area : {kEntireScreen, kRegion, kWebPage, kColour}) {
    Controls(*window).ChkArea->setCurrentIndex(area);
    line->TmrFollowTimer();
    EXPECT_EQ(ringOnScreen(), "102x22+49+59") << "area " << area;
  }
  showMainWindow();
  Controls(*window).ChkArea->setCurrentIndex(kActiveWindow);
  line->TmrFollowTimer();
  EXPECT_EQ(ringOnScreen(), ringAroundFrameOf(window->winId()));
}

}  // namespace
