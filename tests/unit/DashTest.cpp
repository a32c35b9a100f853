#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "capture/Dash.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

Points lineDDA(int x1, int y1, int x2, int y2) {
  Points visited;
  LineDDA(x1, y1, x2, y2, [&](int x, int y) { visited.emplace_back(x, y); });
  return visited;
}

// The colour of the n-th dash pixel since the phase was reset (n from 0).
std::uint32_t dashColour(long n) { return n % 8 < 5 ? DashBlack : DashWhite; }

const char* name(std::uint32_t colour) {
  return colour == DashBlack ? "black" : colour == DashWhite ? "white" : "not a dash colour";
}

// A Width x Height canvas inside a wider, padded buffer filled with a colour no dash
// has, so stray or missing writes show.
struct Canvas {
  static constexpr std::uint32_t kUntouched = 0xFF123456u;
  static constexpr int kPad = 3;
  Canvas(int width, int height)
      : pixels(static_cast<std::size_t>((width + kPad) * height), kUntouched),
        canvas{pixels.data(), width + kPad, width, height} {}
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y * canvas.Stride + x)];
  }
  std::vector<std::uint32_t> pixels;
  TDashCanvas canvas;
};

// The border of a Width x Height rectangle clockwise from the top-left corner, each
// pixel once, worked out without LineDDA.
Points clockwiseBorder(int width, int height) {
  Points ring;
  for (int x = 0; x < width; ++x) ring.emplace_back(x, 0);
  for (int y = 1; y < height; ++y) ring.emplace_back(width - 1, y);
  for (int x = width - 2; x >= 0; --x) ring.emplace_back(x, height - 1);
  for (int y = height - 2; y >= 1; --y) ring.emplace_back(0, y);
  return ring;
}

}  // namespace

TEST(DashLineDDA, VisitsEachPixelUpToButNotIncludingTheEndPoint) {
  struct Case {
    int x1, y1, x2, y2;
    Points expected;
  };
  const Case cases[] = {
      {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},          // right
      {3, 5, 0, 5, {{3, 5}, {2, 5}, {1, 5}}},          // left
      {0, 2, 0, -1, {{0, 2}, {0, 1}, {0, 0}}},         // up, across row 0
      {7, 0, 7, 2, {{7, 0}, {7, 1}}},                  // down
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},          // diagonal
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},  // shallow: one row step
      {0, 0, -1, -3, {{0, 0}, {0, -1}, {-1, -2}}},     // steep, up and left
      {5, 5, 5, 5, {}},                                // a point: nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(lineDDA(c.x1, c.y1, c.x2, c.y2), c.expected)
        << "(" << c.x1 << "," << c.y1 << ") to (" << c.x2 << "," << c.y2 << ")";
}

TEST(DashLineDDA, EveryDirectionStepsOnePixelAndStaysOnTheLine) {
  for (int dx = -9; dx <= 9; ++dx) {
    for (int dy = -9; dy <= 9; ++dy) {
      const Points visited = lineDDA(10, -4, 10 + dx, -4 + dy);
      const std::string line = "line to +" + std::to_string(dx) + ",+" + std::to_string(dy);
      const auto steps = static_cast<std::size_t>(std::max(std::abs(dx), std::abs(dy)));
      ASSERT_EQ(visited.size(), steps) << line;
      for (std::size_t i = 0; i < visited.size(); ++i) {
        const auto [x, y] = visited[i];
        // The exact line at this step, measured across its longer axis.
        const double t = static_cast<double>(i) / static_cast<double>(steps);
        EXPECT_LE(std::abs(x - (10 + dx * t)), 0.5) << line << ", step " << i;
        EXPECT_LE(std::abs(y - (-4 + dy * t)), 0.5) << line << ", step " << i;
        if (i > 0) {
          const auto [px, py] = visited[i - 1];
          EXPECT_LE(std::max(std::abs(x - px), std::abs(y - py)), 1) << line << ", step " << i;
        }
      }
    }
  }
}

TEST(DashPixel, RunsFiveBlackThenThreeWhiteAndCountsPixelsOffTheCanvas) {
  ResetDash();
  Canvas strip(24, 1);
  for (int x = 0; x < 24; ++x) DashPixel(x, 0, strip.canvas);
  for (int x = 0; x < 24; ++x) EXPECT_STREQ(name(strip.at(x, 0)), name(dashColour(x))) << x;

  // A pixel outside the canvas is not written, but it still takes its place in the
  // pattern, as a pixel hidden off the screen would.
  ResetDash();
  Canvas one(1, 1);
  for (int i = 0; i < 5; ++i) DashPixel(1, 0, one.canvas);
  DashPixel(0, -1, one.canvas);
  DashPixel(0, 0, one.canvas);
  EXPECT_STREQ(name(one.at(0, 0)), "white") << "the seventh pixel";
  for (std::size_t i = 1; i < one.pixels.size(); ++i)
    EXPECT_EQ(one.pixels[i], Canvas::kUntouched) << "padding pixel " << i;
}

// The 102 x 22 ring of a 100 x 20 control has 244 pixels; 244 mod 8 = 4, so the dashes
// move by four pixels a tick. A 3 x 3 ring has 8: its dashes stand still.
TEST(DashRing, EachTickVisitsEveryBorderPixelOnceAndTheDashesCrawl) {
  struct Case {
    int width, height, length, shift;
  };
  const Case cases[] = {{102, 22, 244, 4}, {2, 2, 4, 4}, {3, 3, 8, 0}, {10, 5, 26, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Points ring = clockwiseBorder(c.width, c.height);
    ASSERT_EQ(ring.size(), static_cast<std::size_t>(c.length));
    ResetDash();
    Canvas canvas(c.width, c.height);
    std::vector<std::uint32_t> previous;
    for (int tick = 0; tick < 9; ++tick) {
      DrawDashRing(canvas.canvas);
      std::vector<std::uint32_t> drawn;
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto [x, y] = ring[i];
        drawn.push_back(canvas.at(x, y));
        // Continuing the count from tick to tick fails if any pixel is visited twice
        // or skipped, at the latest on the second tick.
        ASSERT_STREQ(name(drawn.back()), name(dashColour(long{c.length} * tick + long(i))))
            << "tick " << tick << ", ring pixel " << i << " at " << x << "," << y;
      }
      // Seen on the screen: each dash moves back along the ring by the shift, all but
      // those that would cross the corner where the ring starts and ends.
      if (!previous.empty()) {
        for (std::size_t i = 0; i + c.shift < ring.size(); ++i) {
          ASSERT_EQ(drawn[i], previous[i + c.shift])
              << "tick " << tick << ": the dashes moved other than " << c.shift
              << " pixels back along the ring";
        }
      }
      previous = drawn;
    }
    for (int y = 1; y < c.height - 1; ++y)
      for (int x = 1; x < c.width - 1; ++x)
        ASSERT_EQ(canvas.at(x, y), Canvas::kUntouched) << "inside the ring at " << x << "," << y;
    for (int y = 0; y < c.height; ++y)
      for (int x = c.width; x < c.width + Canvas::kPad; ++x)
        ASSERT_EQ(canvas.at(x, y), Canvas::kUntouched) << "beyond the canvas at " << x << "," << y;
  }
}
