/*
 * Blends a premultiplied-alpha cursor image onto a 32 bpp surface: the image is clipped to the
 * surface, and each colour byte becomes the source plus the destination scaled by what the cursor
 * leaves uncovered.
 */
#include "capture/Cursor.h"

#include <algorithm>

namespace {

// Source plus destination scaled by (255 - alpha) / 255, rounded to nearest.
std::uint8_t over(std::uint32_t source, std::uint32_t destination, std::uint32_t inverse) {
  // Adding 127 before dividing rounds to nearest, e.g. destination 200, inverse 128: (25600 + 127)
  // / 255 = 100.
  const std::uint32_t scaled = (destination * inverse + 127) / 255;
  // The min keeps a sum above 255 from wrapping when it is stored in a byte.
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(source + scaled, 255));
}

}  // namespace

void BlendCursor(std::uint8_t* Surface, std::size_t Stride, int SurfaceWidth, int SurfaceHeight,
                 const std::uint32_t* Image, int Width, int Height, int Left, int Top) {
  if (!Surface || !Image) return;
  // Work in 64 bits: a cursor far off the surface must not overflow the clipping.
  const long long x0 = std::max<long long>(Left, 0);
  const long long y0 = std::max<long long>(Top, 0);
  const long long x1 = std::min<long long>(static_cast<long long>(Left) + Width, SurfaceWidth);
  const long long y1 = std::min<long long>(static_cast<long long>(Top) + Height, SurfaceHeight);
  if (x0 >= x1 || y0 >= y1) return;
  for (long long y = y0; y < y1; ++y) {
    // y0 and x0 are never below Top and Left, and x1 never exceeds Left + Width, so the source
    // indices stay inside the image.
    const std::uint32_t* source =
        Image + static_cast<std::size_t>(y - Top) * static_cast<std::size_t>(Width);
    std::uint8_t* row = Surface + static_cast<std::size_t>(y) * Stride;
    for (long long x = x0; x < x1; ++x) {
      const std::uint32_t pixel = source[x - Left];
      const std::uint32_t alpha = pixel >> 24;
      // A zero alpha with colour is still added, e.g. 0x00101010 raises each byte by 16; alpha 255
      // gives inverse 0, replacing the destination.
      if (alpha == 0 && (pixel & 0xffffffu) == 0) continue;  // fully transparent
      std::uint8_t* d = row + static_cast<std::size_t>(x) * 4;
      const std::uint32_t inverse = 255 - alpha;
      d[0] = over(pixel & 0xff, d[0], inverse);
      d[1] = over((pixel >> 8) & 0xff, d[1], inverse);
      d[2] = over((pixel >> 16) & 0xff, d[2], inverse);
    }
  }
}
