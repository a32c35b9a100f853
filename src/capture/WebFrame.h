#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// What a picture of the browser view, grabbed while the view is as large as the page,
// holds of the engine's frame. The view's scene behind the frame is transparent then,
// and the engine's frames are opaque.
enum class TWebFrame {
  // Transparent pixels at the right or bottom edge: a frame from before the resize.
  Partial,
  // Whole, but it may stand in for the page: until the page has drawn itself at the new
  // size, the engine shows its frame of the old size in the top left corner on the
  // page's background colour, and everything outside that corner is that colour here.
  Unsure,
  // Whole, and something outside the old corner differs from the background: the page
  // drawn at the new size.
  Whole,
};

// Judges Height rows of Width pixels, each a 32-bit word 0xAARRGGBB with premultiplied
// colour (as Qt keeps them), Stride bytes apart; OldWidth x OldHeight is the view's size
// before the resize and Background the page's background colour as such a word.
inline TWebFrame JudgeWebFrame(const std::uint8_t* Pixels, std::size_t Stride, int Width,
                               int Height, int OldWidth, int OldHeight, std::uint32_t Background) {
  if (!Pixels || Width <= 0 || Height <= 0) return TWebFrame::Partial;
  const auto at = [&](int X, int Y) {
    std::uint32_t pixel;
    std::memcpy(&pixel,
                Pixels + Stride * static_cast<std::size_t>(Y) + 4 * static_cast<std::size_t>(X), 4);
    return pixel;
  };
  // The frame is a rectangle from the top left corner: it covers the picture when it
  // reaches the last row and the last column.
  for (int x = 0; x < Width; ++x)
    if (at(x, Height - 1) >> 24 == 0) return TWebFrame::Partial;
  for (int y = 0; y < Height; ++y)
    if (at(Width - 1, y) >> 24 == 0) return TWebFrame::Partial;
  // Below the old corner first (most pages have content there), then beside it.
  for (int y = OldHeight < 0 ? 0 : OldHeight; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      if (at(x, y) != Background) return TWebFrame::Whole;
  for (int y = 0; y < Height && y < OldHeight; ++y)
    for (int x = OldWidth < 0 ? 0 : OldWidth; x < Width; ++x)
      if (at(x, y) != Background) return TWebFrame::Whole;
  return TWebFrame::Unsure;
}
