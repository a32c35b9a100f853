#include "output/Image.h"

#include <vector>

#include "output/Pixels.h"

QImage ToQImage(const TBitmap& Bitmap) {
  if (Bitmap.Empty()) return {};
  using namespace pictaro::output;
  const std::vector<std::uint32_t> palette =
      Bitmap.BitsPerPixel <= 8 ? FullPalette(Bitmap) : std::vector<std::uint32_t>();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(Bitmap.Width) * 3);
  QImage image(Bitmap.Width, Bitmap.Height, QImage::Format_RGB32);
  for (int y = 0; y < Bitmap.Height; ++y) {
    RowToRgb(Bitmap, y, palette, rgb.data());
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The fourth byte of a grabbed pixel means nothing: Qt must see the image opaque.
    for (int x = 0; x < Bitmap.Width; ++x)
      line[x] = qRgb(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
  }
  return image;
}
