#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// How an X server lays out the pixels of a Z-format image, and turning such rows into the
// program's one format: 32 bpp B,G,R,X, rows top-down.
namespace pictaro::platform {

struct PixelLayout {
  int bitsPerPixel = 32;  // 16, 24 or 32
  int scanlinePad = 32;   // each row is a whole number of these bits
  bool msbFirst = false;  // byte order of a pixel's bytes
  std::uint32_t redMask = 0xff0000;
  std::uint32_t greenMask = 0xff00;
  std::uint32_t blueMask = 0xff;

  // Bytes of one row of Width pixels as the server sends it.
  std::size_t Stride(int Width) const;
  // True when the server's rows already are B,G,R,X: no conversion needed.
  bool IsBgrx() const;
};

// Why images in this layout cannot be read ("" when they can): a pixel size or masks
// that are none of the true-colour kinds.
std::string LayoutProblem(const PixelLayout& Layout);

// Converts Height rows of Width pixels; each channel is scaled to 8 bits with rounding,
// so 5 or 6 bits (16-bit screens) and 10 bits (30-bit screens) keep their full range.
// The fourth byte is 0.
void ConvertToBgrx(const PixelLayout& Layout, const std::uint8_t* Source, std::size_t SourceStride,
                   int Width, int Height, std::uint8_t* Target, std::size_t TargetStride);

// The colour of the first pixel of Source as 0xRRGGBB.
std::uint32_t PixelToRgb(const PixelLayout& Layout, const std::uint8_t* Source);

}  // namespace pictaro::platform
