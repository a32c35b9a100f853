/*
 * Checks CastRegion, which returns a kW x kH window of one monitor's cast frame starting at a
 * rectangle's top-left corner given in desktop pixels. When the whole window lies on the frame, it
 * returns a pointer into the frame and the frame's stride. Otherwise it fills the caller's scratch
 * buffer with a packed stride of kW*4 and paints black where the window leaves the monitor. Each
 * pixel of the test frame encodes its own column and row, so every output pixel can be traced to
 * its source.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "recording/CastFrame.h"

namespace {

// A cast frame of 8 x 6 pixels whose rows are padded to 10 pixels; each pixel holds its
// own place: blue its column, green its row, red 0x80.
struct TestFrame {
  static constexpr int kWidth = 8;
  static constexpr int kHeight = 6;
  // 40 bytes per row for 8 pixels of 4 bytes leaves 2 padding pixels per row, so a result that
  // ignored the stride would show the wrong pixels.
  static constexpr std::size_t kStride = 10 * 4;
  // The 0xEE fill stays only in the padding, where it is neither black nor a valid coordinate.
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kStride * kHeight, 0xEE);
  TestFrame() {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Byte offset of pixel (x, y). For example, (3, 2) is at 40*2 + 3*4 = 92.
        std::uint8_t* p = pixels.data() + kStride * y + x * 4;
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = 0x80;
        p[3] = 0xFF;
      }
  }
  // The view points into pixels, so it is valid only while this TestFrame lives.
  pictaro::platform::PipeWireStream::Frame frame() const {
    return {pixels.data(), kWidth, kHeight, kStride};
  }
};

}  // namespace

TEST(CastRegion, ShowsTheRegionsPixelsOfTheMonitorAndBlackOffIt) {
  const TestFrame source;
  struct Case {
    const char* what;
    int originX, originY;  // where the monitor lies on the desktop
    TRect rect;            // desktop pixels; the frame's size is 4 x 3
    bool inPlace;          // read straight from the cast's frame
  };
  const Case cases[] = {
      {"inside", 0, 0, {2, 1, 6, 4}, true},
      {"inside a monitor right of another", 100, 50, {102, 51, 106, 54}, true},
      {"at the far corner", 0, 0, {4, 3, 8, 6}, true},
      {"over the right and bottom edges", 0, 0, {6, 4, 10, 7}, false},
      {"over the left and top edges", 0, 0, {-2, -1, 2, 2}, false},
      {"left of a monitor right of another", 100, 0, {98, 0, 102, 3}, false},
      {"off the monitor", 0, 0, {20, 20, 24, 23}, false},
      {"larger rectangle, cut to the frame", 0, 0, {1, 1, 9, 9}, true},
  };
  constexpr int kW = 4;
  constexpr int kH = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Packed 4 x 3 output, pre-filled with 0x55 so that a pixel CastRegion never wrote shows up as
    // neither black nor a frame colour.
    std::vector<std::uint8_t> scratch(kW * 4 * kH, 0x55);
    // Output parameter; CastRegion sets it to the row pitch of whatever it returns.
    std::size_t stride = 0;
    const std::uint8_t* out =
        CastRegion(source.frame(), c.originX, c.originY, c.rect, kW, kH, scratch.data(), stride);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out != scratch.data(), c.inPlace);
    EXPECT_EQ(stride, c.inPlace ? TestFrame::kStride : std::size_t{kW * 4});
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Maps the output pixel back to frame coordinates. For "left of a monitor right of
        // another", x=0 gives 98-100+0 = -2 (off, black), and x=2 gives 0.
        const int fx = c.rect.Left - c.originX + x;
        const int fy = c.rect.Top - c.originY + y;
        const bool on = fx >= 0 && fy >= 0 && fx < TestFrame::kWidth && fy < TestFrame::kHeight;
        const std::uint8_t* p = out + stride * y + x * 4;
        if (on) {
          EXPECT_EQ(p[0], fx) << "pixel " << x << "," << y;
          EXPECT_EQ(p[1], fy) << "pixel " << x << "," << y;
          EXPECT_EQ(p[2], 0x80) << "pixel " << x << "," << y;
        } else {
          // Only blue, green and red must be zero; alpha is not checked.
          EXPECT_EQ(p[0] | p[1] | p[2], 0) << "pixel " << x << "," << y << " is not black";
        }
      }
  }
}
