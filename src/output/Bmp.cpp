#include <array>
#include <cstring>
#include <vector>

#include "output/Pixels.h"
#include "output/Save.h"
#include "platform/AtomicFile.h"

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
// 96 dots per inch, the resolution screens are drawn at, in dots per metre.
constexpr std::uint32_t kDotsPerMetre = 3780;

class TLittleEndian {
 public:
  void U16(std::uint32_t Value) {
    Bytes.push_back(static_cast<std::uint8_t>(Value));
    Bytes.push_back(static_cast<std::uint8_t>(Value >> 8));
  }
  void U32(std::uint32_t Value) {
    U16(Value & 0xFFFF);
    U16(Value >> 16);
  }
  std::vector<std::uint8_t> Bytes;
};

}  // namespace

void SaveAsBMP(const TBitmap& Bitmap, const QString& FileName, TSaveMode Mode) {
  using namespace pictaro::output;
  CheckSavable(Bitmap);
  const int bits = Bitmap.BitsPerPixel;
  const std::size_t rowBytes = (static_cast<std::size_t>(Bitmap.Width) * bits + 31) / 32 * 4;
  const std::size_t pixelBytes = rowBytes * static_cast<std::size_t>(Bitmap.Height);

  // Palette images carry their colours as B, G, R, 0; a 5-6-5 image carries the masks
  // of its fields, without which readers take 16 bits as 5-5-5.
  std::vector<std::uint32_t> colours;
  if (bits <= 8) {
    colours = FullPalette(Bitmap);
    if (!Bitmap.Palette.empty() && Bitmap.Palette.size() < colours.size())
      colours.resize(Bitmap.Palette.size());
  }
  const std::uint32_t tableBytes = bits == 16 ? 12 : static_cast<std::uint32_t>(colours.size() * 4);
  const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize + tableBytes;

  TLittleEndian head;
  head.U16('B' | 'M' << 8);
  head.U32(static_cast<std::uint32_t>(offset + pixelBytes));
  head.U32(0);  // reserved
  head.U32(offset);
  head.U32(kInfoHeaderSize);
  head.U32(static_cast<std::uint32_t>(Bitmap.Width));
  head.U32(static_cast<std::uint32_t>(Bitmap.Height));  // positive: rows bottom-up
  head.U16(1);                                          // planes
  head.U16(static_cast<std::uint32_t>(bits));
  head.U32(bits == 16 ? kBiBitfields : kBiRgb);
  head.U32(static_cast<std::uint32_t>(pixelBytes));
  head.U32(kDotsPerMetre);
  head.U32(kDotsPerMetre);
  head.U32(static_cast<std::uint32_t>(colours.size()));  // colours used
  head.U32(0);                                           // all of them important
  if (bits == 16) {
    head.U32(0xF800);
    head.U32(0x07E0);
    head.U32(0x001F);
  }
  for (const std::uint32_t c : colours) head.U32(c & 0xFFFFFF);

  pictaro::platform::AtomicFile file(LocalPath(FileName), SaveOptions(Mode));
  file.write(head.Bytes);
  // Only the pixels come from the bitmap: the padding is zero, not whatever its rows held.
  const std::size_t copied = (static_cast<std::size_t>(Bitmap.Width) * bits + 7) / 8;
  std::vector<std::uint8_t> row(rowBytes, 0);
  for (int y = Bitmap.Height - 1; y >= 0; --y) {
    std::memcpy(row.data(), Bitmap.Row(y), copied);
    // The fourth byte of a screen pixel is whatever the screen held there (0 for most
    // windows); readers that take it as alpha would show the image transparent.
    if (bits == 32)
      for (std::size_t x = 3; x < copied; x += 4) row[x] = 0xFF;
    file.write(row);
  }
  file.commit();
}
