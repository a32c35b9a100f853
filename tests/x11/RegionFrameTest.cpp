// The region frame on the real desktop: its shape shows the screen through the hole, and a
// region capture takes exactly what the hole shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QTemporaryDir>
#include <cstring>

#include "Desktop.h"
#include "MainControls.h"
#include "TempHome.h"
#include "app/Hooks.h"
#include "app/Pictaro.h"
#include "capture/Area.h"
#include "lib/Translate.h"

namespace {

using namespace testdesk;

// Puts a 400 by 300 region frame over the desktop pattern at a fixed place and waits until the
// window manager leaves it there, so both tests can sample fixed screen pixels.
class RegionFrameTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    area = std::make_unique<TFrmArea>(AreaHooksOf(*window));
    window->SetTools({.Area = area.get()});
    area->SetSize(400, 300, 0);
    area->SetMove(300, 200);
    // The pattern lies under the frame, as any window would.
    pattern_->lower();
    area->show();
    ASSERT_TRUE(waitUntil([&] {
      // The hole sits inside the frame's border and head bar: moved to 300,200, its corner lands
      // at 306,231 and it spans 706-306=400 by 531-231=300.
      return area->GetRect() == TRect{306, 231, 706, 531};
    })) << "the frame did not stay where it was put";
  }
  void TearDown() override {
    // Tools are cleared before the frame is destroyed, so the window holds no pointer to it;
    // window is null if the base SetUp failed.
    if (window) window->SetTools({});
    area.reset();
    MainWindowTest::TearDown();
  }
  // The screen as the user sees it now.
  TBitmap screen() {
    TBitmap bitmap;
    capture.Capture(bitmap, TRect{0, 0, kScreenWidth, kScreenHeight});
    return bitmap;
  }

  std::unique_ptr<TFrmArea> area;
  TCapture capture{};
};

TEST_F(RegionFrameTest, TheHoleShowsTheScreenAndTheBorderIsRed) {
  // Hides the cursor so it cannot paint over a sampled pixel.
  capture.SetShowCursor(false);
  TBitmap shown;
  const auto framed = [&] {
    shown = screen();
    // Samples x=303, inside the border left of the hole, with alpha masked off; red means no green
    // or blue and at least 140 red.
    const std::uint32_t border = pixelAt(shown.Pixels.get(), shown.Stride, 303, 400) & 0xffffff;
    return (border & 0x00ffff) == 0 && border >> 16 >= 140;
  };
  ASSERT_TRUE(waitUntil(framed)) << "no red border left of the hole";
  // Right and bottom edges are exclusive, so 705 and 530 are the hole's last pixels.
  for (const auto& [x, y] : {std::pair{306, 231}, {705, 231}, {306, 530}, {705, 530}, {500, 400}})
    EXPECT_EQ(pixelAt(shown.Pixels.get(), shown.Stride, x, y) & 0xffffff, patternAt(x, y))
        << "hole pixel " << x << "," << y;
  // One pixel outside each edge must not show the pattern.
  for (const auto& [x, y] : {std::pair{305, 400}, {706, 400}, {500, 230}, {500, 531}})
    EXPECT_NE(pixelAt(shown.Pixels.get(), shown.Stride, x, y) & 0xffffff, patternAt(x, y))
        << "border pixel " << x << "," << y;
  // The head bar is dark red.
  EXPECT_EQ(pixelAt(shown.Pixels.get(), shown.Stride, 400, 222) & 0xffffff, 0x400000u);
}

TEST_F(RegionFrameTest, RegionCaptureIsExactlyTheHole) {
  capture.SetShowCursor(false);
  ASSERT_TRUE(waitUntil([&] {
    const TBitmap shown = screen();
    return (pixelAt(shown.Pixels.get(), shown.Stride, 303, 400) & 0xffff) == 0;
  })) << "the frame never showed";
  Controls(*window).ChkArea->setCurrentIndex(1);
  Controls(*window).ChkSaveTo->setCurrentIndex(0);
  window->Session().Press();
  const QImage image =
      QImage(folder.filePath(QStringLiteral("P-001.png"))).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(image.size(), QSize(400, 300));
  TBitmap bitmap;
  bitmap.SetSize(400, 300);
  for (int y = 0; y < 300; ++y)
    std::memcpy(bitmap.Pixels.get() + y * bitmap.Stride, image.constScanLine(y), 400 * 4);
  // Compares against the pattern from the hole's screen corner; an empty string means every pixel
  // matched.
  EXPECT_EQ(patternMismatch(bitmap, 306, 231), "");
}

}  // namespace
