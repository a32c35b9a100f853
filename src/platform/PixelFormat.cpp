/*
 * Turns rows of X server pixels, in true-colour layouts of 16, 24 or 32 bits, into B,G,R,X bytes.
 * Channel derives each colour's shift and width from its mask and scales a field to 0..255, and
 * readPixel assembles one pixel value in the layout's byte order. LayoutProblem tells which
 * layouts the conversions are meant for.
 */
#include "platform/PixelFormat.h"

#include <bit>
#include <vector>

#include "platform/Rgb.h"

namespace pictaro::platform {
namespace {

// One channel of a pixel value, at 8 bits.
struct Channel {
  // Mask 0xf800 (red on a 5-6-5 screen) gives shift 11 and max 31; a zero mask gives a channel
  // that always reads 0.
  explicit Channel(std::uint32_t Mask)
      : shift(Mask ? std::countr_zero(Mask) : 0), max(Mask ? Mask >> shift : 0) {}
  std::uint32_t operator()(std::uint32_t Pixel) const {
    if (!max) return 0;
    const std::uint32_t value = (Pixel >> shift) & max;
    // Rounded scaling: with max 31, field 16 gives (4080 + 15) / 31 = 132 and field 31 gives 255.
    return (value * 255 + max / 2) / max;
  }
  int shift;
  std::uint32_t max;
};

std::uint32_t readPixel(const std::uint8_t* p, int bytes, bool msbFirst) {
  // The top byte is widened first, because an int shifted into its sign bit would overflow.
  if (!msbFirst && bytes == 4) return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24;
  if (!msbFirst && bytes == 2) return p[0] | p[1] << 8;
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    // The value is built from its most significant byte down: for 3 bytes stored least significant
    // first, that is p[2], p[1], p[0].
    const int at = msbFirst ? i : bytes - 1 - i;
    value = value << 8 | p[at];
  }
  return value;
}

bool contiguous(std::uint32_t Mask) {
  if (!Mask) return false;
  const std::uint32_t shifted = Mask >> std::countr_zero(Mask);
  // A contiguous run shifted down is 2^k-1, which shares no bit with the next number: 0x1f & 0x20
  // is 0, but 0b101 & 0b110 is not.
  return (shifted & (shifted + 1)) == 0;
}

}  // namespace

std::size_t PixelLayout::Stride(int Width) const {
  const std::size_t bits = static_cast<std::size_t>(Width) * static_cast<std::size_t>(bitsPerPixel);
  const std::size_t pad = scanlinePad > 0 ? static_cast<std::size_t>(scanlinePad) : 8;
  // Rows round up to whole pads: 3 pixels at 24 bits with pad 32 are 72 bits, rounded up to 96,
  // which is 12 bytes. A pad of 0 or less counts as one byte.
  return (bits + pad - 1) / pad * pad / 8;
}

bool PixelLayout::IsBgrx() const {
  return bitsPerPixel == 32 && !msbFirst && redMask == 0xff0000 && greenMask == 0xff00 &&
         blueMask == 0xff;
}

std::string LayoutProblem(const PixelLayout& Layout) {
  const std::string what = std::to_string(Layout.bitsPerPixel) + " bits per pixel";
  if (Layout.bitsPerPixel != 16 && Layout.bitsPerPixel != 24 && Layout.bitsPerPixel != 32)
    return "The screen cannot be captured: it has " + what +
           "; only true-colour screens of 16, 24 or 32 bits per pixel can be read";
  const std::uint32_t limit =
      Layout.bitsPerPixel == 32 ? 0xffffffffu : (1u << Layout.bitsPerPixel) - 1;
  for (const std::uint32_t mask : {Layout.redMask, Layout.greenMask, Layout.blueMask})
    if (!contiguous(mask) || (mask & ~limit))
      return "The screen cannot be captured: its colours are not true colour at " + what;
  return {};
}

void ConvertToBgrx(const PixelLayout& Layout, const std::uint8_t* Source, std::size_t SourceStride,
                   int Width, int Height, std::uint8_t* Target, std::size_t TargetStride) {
  const Channel red(Layout.redMask), green(Layout.greenMask), blue(Layout.blueMask);
  // A whole screen is millions of pixels: each channel's 8-bit values are looked up, not
  // computed, when the channel is narrow enough for a small table (every real screen).
  const auto table = [](const Channel& c) {
    std::vector<std::uint8_t> values;
    // Entry v holds the 8-bit value of field v, so the table has max + 1 entries; a channel with
    // 4096 or more levels gets no table, and then all three channels fall back to computing.
    if (c.max < 4096)
      for (std::uint32_t v = 0; v <= c.max; ++v)
        values.push_back(static_cast<std::uint8_t>(c(v << c.shift)));
    return values;
  };
  const std::vector<std::uint8_t> reds = table(red), greens = table(green), blues = table(blue);
  const bool tables = !reds.empty() && !greens.empty() && !blues.empty();
  const int bytes = Layout.bitsPerPixel / 8;
  for (int y = 0; y < Height; ++y) {
    const std::uint8_t* in = Source + static_cast<std::size_t>(y) * SourceStride;
    std::uint8_t* out = Target + static_cast<std::size_t>(y) * TargetStride;
    for (int x = 0; x < Width; ++x, in += bytes, out += 4) {
      const std::uint32_t pixel = readPixel(in, bytes, Layout.msbFirst);
      if (tables) {
        out[0] = blues[(pixel >> blue.shift) & blue.max];
        out[1] = greens[(pixel >> green.shift) & green.max];
        out[2] = reds[(pixel >> red.shift) & red.max];
      } else {
        out[0] = static_cast<std::uint8_t>(blue(pixel));
        out[1] = static_cast<std::uint8_t>(green(pixel));
        out[2] = static_cast<std::uint8_t>(red(pixel));
      }
      out[3] = 0;
    }
  }
}

std::uint32_t PixelToRgb(const PixelLayout& Layout, const std::uint8_t* Source) {
  std::uint8_t bgrx[4];
  ConvertToBgrx(Layout, Source, 0, 1, 1, bgrx, 4);
  return PackRgb(bgrx[2], bgrx[1], bgrx[0]);
}

}  // namespace pictaro::platform
