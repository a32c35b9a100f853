/*
 * Checks the web capture path against pages described here. WebCaptureSize turns a TPageExtent
 * into the size to paint. TCapture::Capture measures and paints through a TWebBrowser, then trims
 * the result. JudgeWebFrame classifies a grabbed view picture against the view's older size, and
 * TBitmap::Adopt borrows pixels together with a release callback. FakeBrowser lets each test
 * choose what Measure returns and whether Paint throws. Every table-driven test streams its case's
 * description with each expectation, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "capture/Capture.h"
#include "capture/WebBrowser.h"
#include "capture/WebFrame.h"
#include "capture/WebSize.h"

namespace {

// One input page and the capture size expected for it; what labels any failure.
struct SizeCase {
  const char* what;
  TPageExtent page;
  int width;
  int height;
};

// The window's view is 695 x 535 in these pages unless the root scrolls.
TPageExtent page(int bodyWidth, int bodyHeight, int rootWidth = 695, int rootHeight = 535,
                 std::vector<std::pair<int, int>> frames = {}) {
  // The fifth and sixth fields are the view, fixed at 695 x 535, so the default root just fills
  // the view and does not scroll.
  return {bodyWidth, bodyHeight, rootWidth, rootHeight, 695, 535, std::move(frames)};
}

TEST(WebCaptureSizeTest, FollowsTheBodyTheScrollingRootAndTheFrames) {
  // Read across the rows: the body's width gains 25 (1000 → 1025, 300 → 325), a root larger than
  // the body wins (1016 x 3016 → 1041 x 3016), and a side under 100 becomes 1024 wide or 768 tall
  // independently of the other (50 x 40 → 1024 x 768, 60 x 900 → 1024 x 900). A frame larger than
  // both gives the size with no 25 added (1200 x 5000), while smaller frames change nothing.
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
  // The last two rows bound the result: height stops at kWebMaxSide, and when width times height
  // would pass kWebMaxPixels the height becomes the budget divided by the width, 20025 there.
  for (const auto& c : cases) {
    const TWebSize size = WebCaptureSize(c.page);
    EXPECT_EQ(size.Width, c.width) << c.what;
    EXPECT_EQ(size.Height, c.height) << c.what;
  }
}

// A browser whose page is a plain colour of the view's size.
class FakeBrowser : public TWebBrowser {
 public:
  // Left empty, Measure returns nothing, as for a document with no body to measure.
  std::optional<TPageExtent> extent;
  // When set, Paint throws instead of sizing the bitmap, so Capture has to handle a failing paint.
  bool failPaint = false;
  // Record the size Capture asked Paint for; they stay 0 if Paint was never reached.
  int paintedWidth = 0;
  int paintedHeight = 0;

  QWidget* Control() override { return nullptr; }
  void Navigate(const QString&) override {}
  void GoBack() override {}
  void GoForward() override {}
  QString LocationURL() const override { return {}; }
  std::optional<TPageExtent> Measure() override { return extent; }
  // Only sizes the bitmap; the pixel values play no part in these tests.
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
  // Painted at the measured 1025 x 3000, the kept bitmap is 19 columns narrower (1006) at the same
  // height.
  EXPECT_EQ(browser.paintedWidth, 1025);
  EXPECT_EQ(browser.paintedHeight, 3000);
  EXPECT_EQ(bitmap.Width, 1006);
  EXPECT_EQ(bitmap.Height, 3000);
}

TEST(WebCaptureTest, FailuresGiveAnEmptyCaptureAndNoError) {
  TCapture capture;
  FakeBrowser noBody;  // an image or another kind of document: nothing to measure
  TBitmap bitmap;
  // Capture must swallow the missing measurement and leave the bitmap empty; the zero painted
  // width shows Paint is not tried without one.
  EXPECT_NO_THROW(capture.Capture(bitmap, noBody));
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(noBody.paintedWidth, 0);

  FakeBrowser failing;
  failing.extent = page(1000, 3000);
  failing.failPaint = true;
  // The same bitmap is reused and must still be empty after a Paint that throws.
  EXPECT_NO_THROW(capture.Capture(bitmap, failing));
  EXPECT_TRUE(bitmap.Empty());
}

// A picture of the view, 8 x 6, grabbed after it grew from 4 x 3: the old corner holds
// the page as it was, the rest the background, then the case's changes.
struct FrameCase {
  const char* what;
  // Marks the picture after the common setup: the 4 x 3 corner with an ink diagonal on a white
  // field.
  void (*paint)(std::vector<std::uint32_t>& Pixels);
  TWebFrame frame;
};

constexpr int kFrameWidth = 8, kFrameHeight = 6, kOldWidth = 4, kOldHeight = 3;
// kClear has zero alpha, unlike the opaque background and ink.
constexpr std::uint32_t kWhite = 0xFFFFFFFF, kInk = 0xFF203040, kClear = 0x00000000;

void put(std::vector<std::uint32_t>& Pixels, int X, int Y, std::uint32_t Colour) {
  // Row-major with rows of exactly kFrameWidth pixels, which matches the stride of 4 * kFrameWidth
  // bytes passed to JudgeWebFrame.
  Pixels[static_cast<std::size_t>(Y * kFrameWidth + X)] = Colour;
}

TEST(WebFrameTest, TellsAnOlderFrameAndOneThatMayStandInFromThePageAtItsSize) {
  // Untouched, nothing outside the old corner differs from the background, so the frame cannot be
  // told from an older one: Unsure. Any pixel outside the corner that differs, even one step off
  // as 0xFFFFFFFE, marks Whole. A bottom row or last column of kClear marks Partial, even with ink
  // below the corner.
  const FrameCase cases[] = {
      {"the old page in its corner on the background", [](auto&) {}, TWebFrame::Unsure},
      {"a page drawn at the new size, ink below the old corner",
       [](auto& P) { put(P, 1, 4, kInk); }, TWebFrame::Whole},
      {"ink only beside the old corner", [](auto& P) { put(P, 6, 0, kInk); }, TWebFrame::Whole},
      {"one step off the background is the page's own", [](auto& P) { put(P, 7, 5, 0xFFFFFFFE); },
       TWebFrame::Whole},
      {"the bottom row not reached: a smaller frame on the clear scene",
       [](auto& P) {
         for (int x = 0; x < kFrameWidth; ++x) put(P, x, 5, kClear);
         put(P, 1, 4, kInk);
       },
       TWebFrame::Partial},
      {"the last column not reached",
       [](auto& P) {
         for (int y = 0; y < kFrameHeight; ++y) put(P, 7, y, kClear);
         put(P, 1, 4, kInk);
       },
       TWebFrame::Partial},
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> pixels(kFrameWidth * kFrameHeight, kWhite);
    for (int y = 0; y < kOldHeight; ++y)
      for (int x = 0; x < kOldWidth; ++x) put(pixels, x, y, x == y ? kInk : kWhite);
    c.paint(pixels);
    // The 32-bit words are handed over as bytes in host order.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels.data());
    EXPECT_EQ(JudgeWebFrame(bytes, 4 * kFrameWidth, kFrameWidth, kFrameHeight, kOldWidth,
                            kOldHeight, kWhite),
              c.frame)
        << c.what;
  }
  // A view that shrank has no corner outside the old one to tell by.
  std::vector<std::uint32_t> pixels(kFrameWidth * kFrameHeight, kInk);
  // An old size of 20 x 20 exceeds the 8 x 6 picture, so even an all-ink picture gives Unsure.
  EXPECT_EQ(JudgeWebFrame(reinterpret_cast<const std::uint8_t*>(pixels.data()), 4 * kFrameWidth,
                          kFrameWidth, kFrameHeight, 20, 20, kWhite),
            TWebFrame::Unsure);
}

// The web view hands its rendered image to the bitmap instead of copying it: the image
// goes back to its owner exactly once, whichever way the bitmap lets go of it.
TEST(WebCaptureTest, LentPixelsGoBackToTheirOwnerOnce) {
  // Counts the release callbacks made for its buffer of 3 rows at a stride of 32 bytes.
  struct Lender {
    std::vector<std::uint8_t> rows = std::vector<std::uint8_t>(4 * 8 * 3, 0x5A);
    int released = 0;
    void Lend(TBitmap& Bitmap) {
      // Arguments are width 6, height 3, stride 32, the pixel pointer, a release function and the
      // owner that function receives back.
      Bitmap.Adopt(
          6, 3, 4 * 8, rows.data(), [](void* Owner) { ++static_cast<Lender*>(Owner)->released; },
          this);
    }
  };
  struct Case {
    const char* what;
    void (*letGo)(TBitmap& Bitmap, Lender& Other);
    int otherReleased;  // once the bitmap has ended
  };
  // Every way of letting go must release the first lender at once; only taking another lender's
  // pixels leaves a second release due, made when the bitmap ends.
  const Case cases[] = {
      {"the bitmap is emptied", [](TBitmap& Bitmap, Lender&) { Bitmap = TBitmap(); }, 0},
      {"it gets pixels of its own", [](TBitmap& Bitmap, Lender&) { Bitmap.SetSize(2, 2); }, 0},
      {"it takes another owner's", [](TBitmap& Bitmap, Lender& Other) { Other.Lend(Bitmap); }, 1},
  };
  for (const auto& c : cases) {
    Lender lender, other;
    {
      TBitmap bitmap;
      lender.Lend(bitmap);
      // Row 2 points 2 * 32 bytes into the lent buffer, so the bitmap reads the lender's memory
      // and not a copy.
      EXPECT_EQ(bitmap.Row(2), lender.rows.data() + 2 * 4 * 8) << c.what;
      EXPECT_EQ(bitmap.Width, 6) << c.what;
      c.letGo(bitmap, other);
      // Released as soon as the bitmap lets go, before the bitmap itself ends.
      EXPECT_EQ(lender.released, 1) << c.what;
    }
    // Ending the bitmap must not release the first lender a second time.
    EXPECT_EQ(lender.released, 1) << c.what;
    EXPECT_EQ(other.released, c.otherReleased) << c.what;
  }
}

}  // namespace
