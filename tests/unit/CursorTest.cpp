#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "capture/Cursor.h"

namespace {

// A 6x5 surface with one row of padding bytes, every pixel 0x10,0x20,0x30 and a fourth
// byte 0x77 that blending must leave alone.
constexpr int kWidth = 6;
constexpr int kHeight = 5;
constexpr std::size_t kStride = kWidth * 4 + 4;

std::vector<std::uint8_t> surface() {
  std::vector<std::uint8_t> s(kStride * kHeight, 0xEE);  // padding stays 0xEE
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &s[y * kStride + x * 4];
      p[0] = 0x10;
      p[1] = 0x20;
      p[2] = 0x30;
      p[3] = 0x77;
    }
  return s;
}

// A 2x2 opaque cursor, each pixel telling its position: 0xFF0000YX (blue = 0xYX).
constexpr std::array<std::uint32_t, 4> kOpaque = {0xFF000000u | 0x00, 0xFF000000u | 0x01,
                                                  0xFF000000u | 0x10, 0xFF000000u | 0x11};

// Which cursor pixel ended on (x, y), -1 when the surface is untouched there.
int cursorPixelAt(const std::vector<std::uint8_t>& s, int x, int y) {
  const std::uint8_t* p = &s[y * kStride + x * 4];
  EXPECT_EQ(p[3], 0x77) << x << "," << y;
  if (p[0] == 0x10 && p[1] == 0x20 && p[2] == 0x30) return -1;
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
  return p[0];
}

}  // namespace

TEST(BlendCursor, ClipsAtEveryEdgeAndDrawsNothingOutside) {
  struct Case {
    int left, top;
    std::vector<std::array<int, 3>> drawn;  // surface x, y, cursor pixel 0xYX
  };
  const Case cases[] = {
      {2, 1, {{2, 1, 0x00}, {3, 1, 0x01}, {2, 2, 0x10}, {3, 2, 0x11}}},  // inside
      {-1, 1, {{0, 1, 0x01}, {0, 2, 0x11}}},                             // left edge
      {5, 1, {{5, 1, 0x00}, {5, 2, 0x10}}},                              // right edge
      {2, -1, {{2, 0, 0x10}, {3, 0, 0x11}}},                             // top edge
      {2, 4, {{2, 4, 0x00}, {3, 4, 0x01}}},                              // bottom edge
      {-1, -1, {{0, 0, 0x11}}},                                          // top-left corner
      {5, 4, {{5, 4, 0x00}}},                                            // bottom-right
      {-2, 1, {}},                                                       // fully left
      {6, 1, {}},                                                        // fully right
      {2, -2, {}},                                                       // fully above
      {2, 5, {}},                                                        // fully below
      {-2147483647, 2147483647, {}},  // far away: no overflow in the clipping
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> s = surface();
    BlendCursor(s.data(), kStride, kWidth, kHeight, kOpaque.data(), 2, 2, c.left, c.top);
    std::vector<std::array<int, 3>> drawn;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x)
        if (int v = cursorPixelAt(s, x, y); v >= 0) drawn.push_back({x, y, v});
      for (std::size_t b = kWidth * 4; b < kStride; ++b) EXPECT_EQ(s[y * kStride + b], 0xEE);
    }
    EXPECT_EQ(drawn, c.drawn) << "cursor at " << c.left << "," << c.top;
  }
}

TEST(BlendCursor, CompositesPremultipliedAlphaOver) {
  struct Case {
    std::uint32_t argb;
    std::array<std::uint8_t, 3> expected;  // B, G, R over 0x10, 0x20, 0x30
  };
  const Case cases[] = {
      {0x00000000u, {0x10, 0x20, 0x30}},  // transparent
      {0xFF123456u, {0x56, 0x34, 0x12}},  // opaque replaces
      // Half-transparent black (premultiplied: colour 0): the surface scaled by 127/255.
      {0x80000000u, {8, 16, 24}},
      // Half-transparent white, premultiplied to 0x80: 0x80 + surface * 127/255.
      {0x80808080u, {0x80 + 8, 0x80 + 16, 0x80 + 24}},
      // Colour without alpha adds (premultiplied "light"), saturating.
      {0x00F0F0F0u, {0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> s = surface();
    BlendCursor(s.data(), kStride, kWidth, kHeight, &c.argb, 1, 1, 4, 3);
    const std::uint8_t* p = &s[3 * kStride + 4 * 4];
    EXPECT_EQ((std::array<std::uint8_t, 3>{p[0], p[1], p[2]}), c.expected) << std::hex << c.argb;
    EXPECT_EQ(p[3], 0x77);
  }
}
