#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A captured image in memory, as the grabber produces it and the writers read it.
// Rows run top-down, each Stride bytes long. At 32 bits per pixel a pixel is the four
// bytes B, G, R, X (the fourth byte means nothing); at 24 it is B, G, R; at 16 a
// little-endian 5-6-5 word; at 1, 4 and 8 bits a palette index, most significant bits
// first. Palette entries are 0x00RRGGBB.
struct TBitmap {
  int Width = 0;
  int Height = 0;
  int BitsPerPixel = 32;
  std::size_t Stride = 0;
  std::unique_ptr<std::uint8_t[]> Pixels;
  std::vector<std::uint32_t> Palette;

  // Allocates Width x Height at the given depth; the pixels are left uninitialised
  // (a grab overwrites them all). Rows are padded to four bytes.
  void SetSize(int NewWidth, int NewHeight, int NewBitsPerPixel = 32) {
    Width = NewWidth > 0 ? NewWidth : 0;
    Height = NewHeight > 0 ? NewHeight : 0;
    BitsPerPixel = NewBitsPerPixel;
    Stride =
        (static_cast<std::size_t>(Width) * static_cast<std::size_t>(BitsPerPixel) + 31) / 32 * 4;
    Pixels =
        std::make_unique_for_overwrite<std::uint8_t[]>(Stride * static_cast<std::size_t>(Height));
  }
  bool Empty() const { return Width == 0 || Height == 0; }
  std::uint8_t* Row(int Y) { return Pixels.get() + Stride * static_cast<std::size_t>(Y); }
  const std::uint8_t* Row(int Y) const {
    return Pixels.get() + Stride * static_cast<std::size_t>(Y);
  }
};
