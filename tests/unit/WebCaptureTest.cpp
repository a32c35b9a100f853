#include <gtest/gtest.h>

#include <stdexcept>

#include "capture/Capture.h"
#include "capture/WebBrowser.h"
#include "capture/WebSize.h"

namespace {

struct SizeCase {
  const char* what;
  TPageExtent page;
  int width;
  int height;
};

// The window's view is 695 x 535 in these pages unless the root scrolls.
TPageExtent page(int bodyWidth, int bodyHeight, int rootWidth = 695, int rootHeight = 535,
                 std::vector<std::pair<int, int>> frames = {}) {
  return {bodyWidth, bodyHeight, rootWidth, rootHeight, 695, 535, std::move(frames)};
}

TEST(WebCaptureSizeTest, FollowsTheBodyTheScrollingRootAndTheFrames) {
  const SizeCase cases[] = {
      {"a body of 1000 x 3000 on a root that scrolls", page(1000, 3000, 1000, 3000), 1025, 3000},
      {"a small body on a root that only fills the view", page(300, 200), 325, 200},
      {"the 100 pixel rule, each side on its own", page(50, 40), 1024, 768},
      {"a narrow, tall body", page(60, 900), 1024, 900},
      {"body margins the root holds", page(1000, 3000, 1016, 3016), 1041, 3016},
      {"a frame taller and wider than the body", page(600, 400, 695, 535, {{1200, 5000}}), 1200,
       5000},
      {"frames smaller than the body", page(1000, 3000, 1000, 3000, {{300, 200}}), 1025, 3000},
      {"a page taller than the cap", page(1000, 90000, 1000, 90000), 1025, kWebMaxSide},
      {"a page wider and taller than the pixel budget", page(20000, 20000, 20000, 20000), 20025,
       static_cast<int>(kWebMaxPixels / 20025)},
  };
  for (const auto& c : cases) {
    const TWebSize size = WebCaptureSize(c.page);
    EXPECT_EQ(size.Width, c.width) << c.what;
    EXPECT_EQ(size.Height, c.height) << c.what;
  }
}

// A browser whose page is a plain colour of the view's size.
class FakeBrowser : public TWebBrowser {
 public:
  std::optional<TPageExtent> extent;
  bool failPaint = false;
  int paintedWidth = 0;
  int paintedHeight = 0;

  QWidget* Control() override { return nullptr; }
  void Navigate(const QString&) override {}
  void GoBack() override {}
  void GoForward() override {}
  QString LocationURL() const override { return {}; }
  std::optional<TPageExtent> Measure() override { return extent; }
  void Paint(int Width, int Height, TBitmap& Bitmap) override {
    if (failPaint) throw std::runtime_error("the page went away");
    paintedWidth = Width;
    paintedHeight = Height;
    Bitmap.SetSize(Width, Height);
  }
};

TEST(WebCaptureTest, PaintsAtTheMeasuredSizeAndCutsTheEdgeAndScrollBar) {
  TCapture capture;
  FakeBrowser browser;
  browser.extent = page(1000, 3000, 1000, 3000);
  TBitmap bitmap;
  capture.Capture(bitmap, browser);
  EXPECT_EQ(browser.paintedWidth, 1025);
  EXPECT_EQ(browser.paintedHeight, 3000);
  EXPECT_EQ(bitmap.Width, 1006);
  EXPECT_EQ(bitmap.Height, 3000);
}

TEST(WebCaptureTest, FailuresGiveAnEmptyCaptureAndNoError) {
  TCapture capture;
  FakeBrowser noBody;  // an image or another kind of document: nothing to measure
  TBitmap bitmap;
  EXPECT_NO_THROW(capture.Capture(bitmap, noBody));
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(noBody.paintedWidth, 0);

  FakeBrowser failing;
  failing.extent = page(1000, 3000);
  failing.failPaint = true;
  EXPECT_NO_THROW(capture.Capture(bitmap, failing));
  EXPECT_TRUE(bitmap.Empty());
}

}  // namespace
