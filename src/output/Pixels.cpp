/*
 * Checks and converts bitmaps for the image writers. CheckSavable rejects images without pixels or
 * of a depth no writer handles. FullPalette gives palette images exactly 2^BitsPerPixel colours,
 * so any index a row holds has an entry. RowToRgb turns one row of any accepted depth into R, G, B
 * bytes, looking indices up in that palette. LocalPath and SaveOptions turn a file name and save
 * mode into what AtomicFile takes.
 */
#include "output/Pixels.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>

#include "platform/Rgb.h"

namespace pictaro::output {

void CheckSavable(const TBitmap& Bitmap) {
  if (Bitmap.Empty() || !Bitmap.Pixels) throw std::runtime_error("Cannot save an empty image");
  switch (Bitmap.BitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return;
    default:
      throw std::runtime_error("Cannot save an image of " + std::to_string(Bitmap.BitsPerPixel) +
                               " bits per pixel");
  }
}

std::vector<std::uint32_t> FullPalette(const TBitmap& Bitmap) {
  const std::size_t size = std::size_t{1} << Bitmap.BitsPerPixel;
  std::vector<std::uint32_t> palette(size, 0);
  if (Bitmap.Palette.empty()) {
    for (std::size_t i = 0; i < size; ++i) {
      // size is at least 2 here, so size - 1 is never zero; at 4 bits, index 1 gives 1 * 255 / 15
      // = 17 and index 15 gives 255.
      const std::uint32_t grey = static_cast<std::uint32_t>(i * 255 / (size - 1));
      palette[i] = platform::PackRgb(grey, grey, grey);
    }
  } else {
    // Entries past the bitmap's palette stay 0 (black), and a longer palette is cut to size.
    std::copy_n(Bitmap.Palette.begin(), std::min(size, Bitmap.Palette.size()), palette.begin());
  }
  return palette;
}

void RowToRgb(const TBitmap& Bitmap, int Y, const std::vector<std::uint32_t>& Palette,
              std::uint8_t* Out) {
  const std::uint8_t* in = Bitmap.Row(Y);
  const int width = Bitmap.Width;
  switch (Bitmap.BitsPerPixel) {
    case 32:
      for (int x = 0; x < width; ++x, in += 4, Out += 3) {
        // Stored order is B, G, R; at 32 bits the fourth byte is skipped.
        Out[0] = in[2];
        Out[1] = in[1];
        Out[2] = in[0];
      }
      return;
    case 24:
      for (int x = 0; x < width; ++x, in += 3, Out += 3) {
        Out[0] = in[2];
        Out[1] = in[1];
        Out[2] = in[0];
      }
      return;
    case 16:
      // 5 and 6 bits widen to 8 by repeating their top bits, so full scale stays full.
      for (int x = 0; x < width; ++x, in += 2, Out += 3) {
        // A little-endian word holding red in the top 5 bits, green in the middle 6 and blue in
        // the low 5.
        const unsigned word = in[0] | in[1] << 8;
        const unsigned r = word >> 11, g = (word >> 5) & 63, b = word & 31;
        Out[0] = static_cast<std::uint8_t>(r << 3 | r >> 2);
        Out[1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
        Out[2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
      }
      return;
    default: {
      const int bits = Bitmap.BitsPerPixel;
      const unsigned mask = (1u << bits) - 1;
      for (int x = 0; x < width; ++x, Out += 3) {
        const int bit = x * bits;
        // Indices are packed from the most significant bit; at 4 bits, x = 3 is bit 12, byte 1,
        // shifted by 8 - 4 - 4 = 0, the low nibble.
        const unsigned index = (in[bit / 8] >> (8 - bits - bit % 8)) & mask;
        const std::uint32_t colour = Palette[index];
        Out[0] = static_cast<std::uint8_t>(colour >> 16);
        Out[1] = static_cast<std::uint8_t>(colour >> 8);
        Out[2] = static_cast<std::uint8_t>(colour);
      }
    }
  }
}

std::string LocalPath(const QString& FileName) { return QFile::encodeName(FileName).toStdString(); }

pictaro::platform::AtomicFile::Options SaveOptions(TSaveMode Mode) {
  pictaro::platform::AtomicFile::Options options;
  // With KeepExisting, commit() throws EEXIST rather than replace a file that appeared at the
  // path.
  options.NoReplace = Mode == TSaveMode::KeepExisting;
  return options;
}

}  // namespace pictaro::output
