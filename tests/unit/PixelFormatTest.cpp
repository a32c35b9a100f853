// Screens that are not 24-bit B,G,R,X: their rows turned into the program's one format.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/PixelFormat.h"

namespace {

using pictaro::platform::PixelLayout;

// Each layout gives bits per pixel, the row padding in bits, whether the most significant byte
// comes first, then the red, green and blue masks; the Stride checks below bear out the padding.
constexpr PixelLayout kRgb565{16, 32, false, 0xf800, 0x07e0, 0x001f};
constexpr PixelLayout kRgb101010{32, 32, false, 0x3ff00000, 0x000ffc00, 0x000003ff};
constexpr PixelLayout kPacked888{24, 32, false, 0xff0000, 0x00ff00, 0x0000ff};
constexpr PixelLayout kBigEndianXrgb{32, 32, true, 0xff0000, 0x00ff00, 0x0000ff};
// Same masks as kBigEndianXrgb; only the byte order differs, and only this one passes IsBgrx.
constexpr PixelLayout kBgrx{32, 32, false, 0xff0000, 0x00ff00, 0x0000ff};

// The bytes of one pixel value as the server sends it.
std::vector<std::uint8_t> bytesOf(const PixelLayout& layout, std::uint32_t pixel) {
  const int n = layout.bitsPerPixel / 8;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // With msbFirst the highest byte goes first: 0x00abcdef over four bytes gives 00 ab cd ef,
    // else ef cd ab 00. The cast keeps the low eight bits of each shift.
    const int shift = 8 * (layout.msbFirst ? n - 1 - i : i);
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(pixel >> shift);
  }
  return bytes;
}

// The expected values stretch each channel to eight bits by repeating its top bits. For 565 middle
// grey, red 16 gives 16<<3 | 16>>2 = 0x84 and green 32 gives 32<<2 | 32>>4 = 0x82.
TEST(PixelFormat, EveryTrueColourLayoutGivesFullRangeEightBitChannels) {
  const struct {
    const char* what;
    PixelLayout layout;
    std::uint32_t pixel;
    std::uint32_t rgb;
  } cases[] = {
      {"565 white", kRgb565, 0xffff, 0xffffff},
      {"565 black", kRgb565, 0x0000, 0x000000},
      {"565 pure channels", kRgb565, 0xf800, 0xff0000},
      {"565 green's six bits", kRgb565, 0x07e0, 0x00ff00},
      {"565 middle grey", kRgb565, 16 << 11 | 32 << 5 | 16, 0x848284},
      {"565 lowest steps", kRgb565, 1 << 11 | 1 << 5 | 1, 0x080408},
      {"10-10-10 white", kRgb101010, 0x3fffffff, 0xffffff},
      {"10-10-10 a 24-bit colour as X stores it", kRgb101010,
       (0x12u << 2 | 0x12 >> 6) << 20 | (0x80u << 2 | 0x80 >> 6) << 10 | (0xfeu << 2 | 0xfe >> 6),
       0x1280fe},
      {"10-10-10 the unused top bits ignored", kRgb101010, 0xc0000000, 0x000000},
      {"24 bpp packed", kPacked888, 0x123456, 0x123456},
      {"32 bpp most significant byte first", kBigEndianXrgb, 0x00abcdef, 0xabcdef},
      {"32 bpp B,G,R,X", kBgrx, 0xff010203, 0x010203},
  };
  for (const auto& c : cases) {
    const auto bytes = bytesOf(c.layout, c.pixel);
    EXPECT_EQ(pictaro::platform::PixelToRgb(c.layout, bytes.data()), c.rgb) << c.what;
  }
}

TEST(PixelFormat, RowsAreReadAtTheServersPaddedStride) {
  // Three 16-bit pixels fill 6 bytes of an 8-byte row; the padding is never read.
  const std::uint8_t rows[] = {0x1f, 0x00, 0xe0, 0x07, 0x00, 0xf8, 0xaa, 0xaa,
                               0xff, 0xff, 0x00, 0x00, 0x1f, 0x00, 0xbb, 0xbb};
  ASSERT_EQ(kRgb565.Stride(3), 8u);
  std::uint8_t out[2][3][4];
  // The source stride of 8 includes the padding; the output stride of 12 is three pixels of four
  // bytes.
  pictaro::platform::ConvertToBgrx(kRgb565, rows, 8, 3, 2, &out[0][0][0], 12);
  // Bytes come out B,G,R,X. The first pixel, 0x1f then 0x00, reads as 0x001f, the blue mask, so
  // its blue byte is 255. The 0xaa and 0xbb padding appears nowhere.
  const std::uint8_t expected[2][3][4] = {{{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}},
                                          {{255, 255, 255, 0}, {0, 0, 0, 0}, {255, 0, 0, 0}}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int b = 0; b < 4; ++b) EXPECT_EQ(out[y][x][b], expected[y][x][b]) << x << "," << y;
  // Five 24-bit pixels take 15 bytes, padded to 16; seven 32-bit pixels fill 28 exactly.
  EXPECT_EQ(kPacked888.Stride(5), 16u);
  EXPECT_EQ(kRgb101010.Stride(7), 28u);
}

TEST(PixelFormat, OnlyTrueColourOfWholeBytesCanBeRead) {
  // An empty problem text means the layout can be read.
  EXPECT_EQ(pictaro::platform::LayoutProblem(kRgb565), "");
  EXPECT_EQ(pictaro::platform::LayoutProblem(kRgb101010), "");
  EXPECT_EQ(pictaro::platform::LayoutProblem(kPacked888), "");
  EXPECT_TRUE(kBgrx.IsBgrx());
  EXPECT_FALSE(kRgb101010.IsBgrx());
  EXPECT_FALSE(kBigEndianXrgb.IsBgrx());
  const PixelLayout refused[] = {
      {8, 32, false, 0, 0, 0},                  // a colour map (PseudoColor)
      {1, 32, false, 1, 1, 1},                  // monochrome
      {16, 32, false, 0x1f0000, 0x7e0, 0x1f},   // a mask wider than the pixel
      {32, 32, false, 0xf0f000, 0xff00, 0xff},  // a mask with a gap
  };
  for (const PixelLayout& layout : refused)
    EXPECT_NE(pictaro::platform::LayoutProblem(layout), "") << layout.bitsPerPixel << " bpp";
}

}  // namespace
