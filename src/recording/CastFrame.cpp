/*
 * Cuts the recording's rectangle out of a screen-cast frame, by pointing into the frame or by
 * clearing Scratch and copying the overlapping rows into it.
 */
#include "recording/CastFrame.h"

#include <algorithm>
#include <cstring>

const std::uint8_t* CastRegion(const pictaro::platform::PipeWireStream::Frame& Frame, int OriginX,
                               int OriginY, const TRect& Rect, int Width, int Height,
                               std::uint8_t* Scratch, std::size_t& Stride) {
  if (!Frame.pixels) return nullptr;
  const int left = Rect.Left - OriginX;
  const int top = Rect.Top - OriginY;
  // With Rect.Left 1930 and OriginX 1920, left is 10; Width 100 on a 1920-wide frame gives 110 <=
  // 1920, so no copy is made.
  if (left >= 0 && top >= 0 && left + Width <= Frame.width && top + Height <= Frame.height) {
    Stride = Frame.stride;
    return Frame.pixels + Frame.stride * static_cast<std::size_t>(top) +
           static_cast<std::size_t>(left) * 4;
  }
  Stride = static_cast<std::size_t>(Width) * 4;
  std::memset(Scratch, 0, Stride * static_cast<std::size_t>(Height));
  // The overlap is clamped to the frame; when x0 >= x1 nothing is copied and Scratch stays zero.
  const int x0 = std::max(left, 0);
  const int y0 = std::max(top, 0);
  const int x1 = std::min(left + Width, Frame.width);
  const int y1 = std::min(top + Height, Frame.height);
  for (int y = y0; y < y1 && x0 < x1; ++y)
    std::memcpy(Scratch + Stride * static_cast<std::size_t>(y - top) +
                    static_cast<std::size_t>(x0 - left) * 4,
                Frame.pixels + Frame.stride * static_cast<std::size_t>(y) +
                    static_cast<std::size_t>(x0) * 4,
                static_cast<std::size_t>(x1 - x0) * 4);
  return Scratch;
}
