#pragma once

#include <cstdint>

// A colour as the program passes it around: 0xRRGGBB, red in bits 16-23. The picker
// shows it, the hive keeps the frame's colours in it and palettes are made of it.
namespace pictaro::platform {

constexpr std::uint32_t PackRgb(std::uint32_t Red, std::uint32_t Green, std::uint32_t Blue) {
  return (Red & 0xFF) << 16 | (Green & 0xFF) << 8 | (Blue & 0xFF);
}
constexpr int RedOf(std::uint32_t Rgb) { return static_cast<int>(Rgb >> 16 & 0xFF); }
constexpr int GreenOf(std::uint32_t Rgb) { return static_cast<int>(Rgb >> 8 & 0xFF); }
constexpr int BlueOf(std::uint32_t Rgb) { return static_cast<int>(Rgb & 0xFF); }

}  // namespace pictaro::platform
