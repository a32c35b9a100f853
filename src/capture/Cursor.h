#pragma once

#include <cstddef>
#include <cstdint>

// Blends a cursor image (Width x Height pixels 0xAARRGGBB with premultiplied alpha, rows
// top-down) onto a 32 bpp B,G,R,X surface of SurfaceWidth x SurfaceHeight pixels, the
// image's top-left corner at (Left, Top) on the surface. What falls outside the surface
// is dropped; the surface's fourth bytes are left alone.
void BlendCursor(std::uint8_t* Surface, std::size_t Stride, int SurfaceWidth, int SurfaceHeight,
                 const std::uint32_t* Image, int Width, int Height, int Left, int Top);
