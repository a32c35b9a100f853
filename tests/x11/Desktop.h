#pragma once

// The test desktop as the grabber and the capture tests see it: a full-screen pattern in
// which every pixel has a colour of its own, the pointer, and waiting for the X server.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "MainControls.h"
#include "TempHome.h"
#include "app/Pictaro.h"
#include "capture/Bitmap.h"
#include "capture/Capture.h"
#include "lib/Translate.h"
#include "platform/x11/X11Desktop.h"

namespace testdesk {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

template <class Done>
inline bool waitUntil(Done done, int milliseconds = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return true;
}

// Every screen pixel gets a colour of its own: 0xRRGGBB = y << 11 | x.
inline std::uint32_t patternAt(int x, int y) { return static_cast<std::uint32_t>(y) << 11 | x; }

inline std::uint32_t pixelAt(const std::uint8_t* pixels, std::size_t stride, int x, int y) {
  const std::uint8_t* p = pixels + static_cast<std::size_t>(y) * stride + x * 4;
  return static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

// A paint-only widget showing a fixed image at device pixel ratio 1.
class ImageWidget : public QWidget {
 public:
  ImageWidget(QImage image, Qt::WindowFlags flags, QWidget* parent = nullptr)
      : QWidget(parent, flags), image_(std::move(image)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
  }
  bool painted = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).drawImage(0, 0, image_);
    painted = true;
  }

 private:
  QImage image_;
};

inline QImage solid(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// The first pixel of the bitmap, which shows the screen from (left, top), that differs
// from the pattern (black where the screen ends), or "" when all match.
inline std::string patternMismatch(const TBitmap& bitmap, int left, int top) {
  for (int y = 0; y < bitmap.Height; ++y) {
    for (int x = 0; x < bitmap.Width; ++x) {
      const int sx = left + x;
      const int sy = top + y;
      const bool onScreen = sx >= 0 && sx < kScreenWidth && sy >= 0 && sy < kScreenHeight;
      const std::uint32_t got = pixelAt(bitmap.Pixels.get(), bitmap.Stride, x, y);
      // Off the screen all four bytes are 0; on it the fourth byte means nothing.
      const bool ok = onScreen ? (got & 0xffffff) == patternAt(sx, sy) : got == 0;
      if (!ok) {
        std::ostringstream out;
        out << "bitmap pixel " << x << "," << y << " (screen " << sx << "," << sy << ") is 0x"
            << std::hex << got;
        return out.str();
      }
    }
  }
  return {};
}

inline void movePointer(int x, int y) {
  QCursor::setPos(x, y);
  pictaro::platform::X11Desktop screen;
  ASSERT_TRUE(waitUntil([&] {
    const auto p = screen.pointer();
    return p && p->x == x && p->y == y;
  })) << "the pointer did not move to "
      << x << "," << y;
}

// The whole screen covered by the pattern, in an override-redirect window that no
// window manager frames or moves.
class PatternTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QImage image(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    for (int y = 0; y < kScreenHeight; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < kScreenWidth; ++x) line[x] = 0xff000000u | patternAt(x, y);
    }
    pattern_ = std::make_unique<ImageWidget>(
        std::move(image), Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    pattern_->setGeometry(0, 0, kScreenWidth, kScreenHeight);
    pattern_->show();
    pattern_->raise();
    ASSERT_EQ(pattern_->devicePixelRatioF(), 1.0) << "run with QT_SCALE_FACTOR=1";
    ASSERT_TRUE(waitUntil([&] { return pattern_->painted; }));
    movePointer(700, 400);
    TCapture capture;
    capture.SetShowCursor(false);
    TBitmap bitmap;
    ASSERT_TRUE(waitUntil([&] {
      capture.Capture(bitmap, TRect{0, 0, kScreenWidth, kScreenHeight});
      return patternMismatch(bitmap, 0, 0).empty();
    })) << "the pattern never showed: "
        << patternMismatch(bitmap, 0, 0);
  }

  std::unique_ptr<ImageWidget> pattern_;
};

// A main window over the pattern with settings of its own, writing captures into a
// folder of its own, silent (this desktop has no sound server) and leaving the cursor
// out of its captures.
class MainWindowTest : public PatternTest {
 protected:
  void SetUp() override {
    PatternTest::SetUp();
    if (HasFatalFailure()) return;
    qputenv("LANG", "ko_KR.UTF-8");
    window = std::make_unique<TFrmPictaro>(QStringList{QStringLiteral("pictaro")});
    window->SetSaveFolder(folder.path());
    Controls(*window).ChkMouse->setChecked(false);
    Controls(*window).ChkSound1->trigger();
  }
  void TearDown() override {
    window.reset();
    ResetTranslationsForTest();
  }

  TempHome home;
  QTemporaryDir folder;
  std::unique_ptr<TFrmPictaro> window;
};

}  // namespace testdesk
