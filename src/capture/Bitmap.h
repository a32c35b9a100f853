#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Lets a bitmap's pixels go: its own memory, or memory another owner lent it (an image a
// toolkit rendered, taken over without a copy), given back through Release.
struct TPixelsRelease {
  void (*Release)(void* Owner) = nullptr;
  void* Owner = nullptr;
  void operator()(std::uint8_t* Data) const {
    if (Release)
      Release(Owner);
    else
      delete[] Data;
  }
};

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
  std::unique_ptr<std::uint8_t[], TPixelsRelease> Pixels;
  std::vector<std::uint32_t> Palette;

  // Allocates Width x Height at the given depth; the pixels are left uninitialised
  // (a grab overwrites them all). Rows are padded to four bytes.
  void SetSize(int NewWidth, int NewHeight, int NewBitsPerPixel = 32) {
    Width = NewWidth > 0 ? NewWidth : 0;
    Height = NewHeight > 0 ? NewHeight : 0;
    BitsPerPixel = NewBitsPerPixel;
    Stride =
        (static_cast<std::size_t>(Width) * static_cast<std::size_t>(BitsPerPixel) + 31) / 32 * 4;
    Pixels = decltype(Pixels)(
        std::make_unique_for_overwrite<std::uint8_t[]>(Stride * static_cast<std::size_t>(Height))
            .release());
  }
  // Takes Height rows of Width pixels at 32 bits, Stride bytes apart, that Owner holds,
  // without copying them; Release(Owner) lets them go once the bitmap is done with them.
  void Adopt(int NewWidth, int NewHeight, std::size_t NewStride, std::uint8_t* Data,
             void (*Release)(void* Owner), void* Owner) {
    Width = NewWidth > 0 ? NewWidth : 0;
    Height = NewHeight > 0 ? NewHeight : 0;
    BitsPerPixel = 32;
    Stride = NewStride;
    Palette.clear();
    Pixels = decltype(Pixels)(Data, TPixelsRelease{Release, Owner});
  }
  // Becomes a copy of Height rows of Width pixels at 32 bits (B, G, R, X), Stride bytes
  // apart from Rows on.
  void CopyRows(const std::uint8_t* Rows, std::size_t RowsStride, int NewWidth, int NewHeight) {
    SetSize(NewWidth, NewHeight);
    for (int y = 0; y < Height; ++y)
      std::memcpy(Row(y), Rows + RowsStride * static_cast<std::size_t>(y),
                  static_cast<std::size_t>(Width) * 4);
  }
  bool Empty() const { return Width == 0 || Height == 0; }
  std::uint8_t* Row(int Y) { return Pixels.get() + Stride * static_cast<std::size_t>(Y); }
  const std::uint8_t* Row(int Y) const {
    return Pixels.get() + Stride * static_cast<std::size_t>(Y);
  }
};
