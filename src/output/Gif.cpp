/*
 * Saves a bitmap as a GIF89a file with one image frame. Each row is first turned into 24-bit RGB
 * and quantised to an indexed image, then the header, the global colour table and the image
 * descriptor are built in memory. The LZW data from LzwEncode follows, and the trailer byte ends
 * the stream. All of it is encoded before the file is opened, so a failure while encoding writes
 * nothing.
 */
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "output/Lzw.h"
#include "output/Octree.h"
#include "output/Pixels.h"
#include "output/Save.h"
#include "platform/AtomicFile.h"

namespace {

// GIF stores every 16-bit field low byte first; only the low 16 bits of Value are written.
void putLittleEndian16(std::vector<std::uint8_t>& Out, int Value) {
  Out.push_back(static_cast<std::uint8_t>(Value));
  Out.push_back(static_cast<std::uint8_t>(Value >> 8));
}

}  // namespace

void SaveAsGIF(const TBitmap& Bitmap, const QString& FileName, TSaveMode Mode) {
  using namespace pictaro::output;
  CheckSavable(Bitmap);
  const std::string path = LocalPath(FileName);
  // The screen and image descriptors hold width and height in 16 bits each.
  if (Bitmap.Width > 0xFFFF || Bitmap.Height > 0xFFFF)
    throw EImageTooLarge("Cannot write " + path +
                         ": a GIF image is at most 65535 pixels wide and high");

  const auto width = static_cast<std::size_t>(Bitmap.Width);
  const auto height = static_cast<std::size_t>(Bitmap.Height);
  TIndexedImage image;
  {
    // Bitmaps of 8 bits or fewer per pixel are read through their full palette; deeper ones pass
    // an empty palette.
    const std::vector<std::uint32_t> palette =
        Bitmap.BitsPerPixel <= 8 ? FullPalette(Bitmap) : std::vector<std::uint32_t>();
    std::vector<std::uint8_t> rgb(width * height * 3);
    for (int y = 0; y < Bitmap.Height; ++y)
      RowToRgb(Bitmap, y, palette, rgb.data() + static_cast<std::size_t>(y) * width * 3);
    // The RGB copy lives only in this block, so it is freed before the LZW data is built.
    image = Quantise(rgb.data(), width, height);
  }

  // The colour table holds a power of two entries, at least two.
  int tableBits = 1;
  while ((std::size_t{1} << tableBits) < image.Palette.size()) ++tableBits;
  // Five colours give tableBits 3 (a table of 8) and a code size of 3. One or two colours give
  // tableBits 1, but the code size stays 2, the smallest LzwEncode accepts.
  const int minCodeSize = std::max(2, tableBits);

  std::vector<std::uint8_t> head{'G', 'I', 'F', '8', '9', 'a'};
  putLittleEndian16(head, Bitmap.Width);
  putLittleEndian16(head, Bitmap.Height);
  // Global colour table present, 8 bits per primary in the source, table size.
  head.push_back(static_cast<std::uint8_t>(0x80 | 7 << 4 | (tableBits - 1)));
  head.push_back(0);  // background colour index
  head.push_back(0);  // no pixel aspect ratio given
  // Black entries pad the palette to the 2^tableBits entries the packed byte announces; no pixel
  // uses them.
  image.Palette.resize(std::size_t{1} << tableBits, 0);
  for (const std::uint32_t colour : image.Palette)
    head.insert(head.end(),
                {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                 static_cast<std::uint8_t>(colour)});
  head.push_back(0x2C);  // image descriptor: the whole screen, no local table, not interlaced
  putLittleEndian16(head, 0);
  putLittleEndian16(head, 0);
  putLittleEndian16(head, Bitmap.Width);
  putLittleEndian16(head, Bitmap.Height);
  head.push_back(0);
  // The minimum code size byte comes directly before the sub-blocks LzwEncode returns, which end
  // with their empty block.
  head.push_back(static_cast<std::uint8_t>(minCodeSize));

  const std::vector<std::uint8_t> data = LzwEncode(image.Indices, minCodeSize);
  pictaro::platform::AtomicFile file(path, SaveOptions(Mode));
  file.write(head);
  file.write(data);
  // The trailer byte ends the GIF stream.
  const std::uint8_t trailer = 0x3B;
  file.write(&trailer, 1);
  file.commit();
}
