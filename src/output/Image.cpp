#include "output/Image.h"

#include <cstring>

QImage ToQImage(const TBitmap& Bitmap) {
  if (Bitmap.Empty()) return {};
  QImage image(Bitmap.Width, Bitmap.Height, QImage::Format_RGB32);
  for (int y = 0; y < Bitmap.Height; ++y) {
    const std::uint8_t* src = Bitmap.Row(y);
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < Bitmap.Width; ++x) {
      std::uint32_t rgb = 0;
      switch (Bitmap.BitsPerPixel) {
        case 32:
        case 24: {
          const std::uint8_t* p = src + x * (Bitmap.BitsPerPixel / 8);
          rgb = static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
          break;
        }
        case 16: {
          const unsigned v = src[2 * x] | src[2 * x + 1] << 8;
          const unsigned r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
          rgb = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
          break;
        }
        default: {  // 1, 4 or 8 bits: a palette index, most significant bits first
          const int bits = Bitmap.BitsPerPixel;
          const int bit = x * bits;
          const unsigned index = src[bit / 8] >> (8 - bits - bit % 8) & ((1u << bits) - 1);
          rgb = index < Bitmap.Palette.size() ? Bitmap.Palette[index] : 0;
        }
      }
      // The fourth byte of a grabbed pixel means nothing: Qt must see it opaque.
      dst[x] = 0xFF000000u | rgb;
    }
  }
  return image;
}
