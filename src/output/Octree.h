#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictaro::output {

struct TIndexedImage {
  std::vector<std::uint32_t> Palette;  // 0x00RRGGBB, 1..256 entries
  std::vector<std::uint8_t> Indices;   // one per pixel, rows top-down
};

// Reduces an image given as R, G, B bytes (Width * Height pixels, no row padding) to
// at most 256 colours. An image with that few colours keeps them exactly; any other gets
// an octree palette (the mean colours of the pixels in the least significant branches
// merged until 256 remain) and Floyd-Steinberg error diffusion, so that areas keep their
// average colour.
TIndexedImage Quantise(const std::uint8_t* Rgb, std::size_t Width, std::size_t Height);

// The octree palette alone, at most MaxColours entries.
std::vector<std::uint32_t> OctreePalette(const std::uint8_t* Rgb, std::size_t Pixels,
                                         std::size_t MaxColours = 256);

// Maps to Palette with Floyd-Steinberg error diffusion (7/16 ahead, 3/16, 5/16, 1/16 on the
// next row), going along rows in alternating directions so the errors do not drift one way.
std::vector<std::uint8_t> Dither(const std::uint8_t* Rgb, std::size_t Width, std::size_t Height,
                                 const std::vector<std::uint32_t>& Palette);

}  // namespace pictaro::output
