#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/Rect.h"
#include "platform/wayland/PipeWireStream.h"

// The part of a screen cast's frame that one frame of a recording shows: the Width x
// Height rectangle at the top left corner of Rect. Rect is in desktop pixels; the cast's
// monitor lies at (OriginX, OriginY) on the desktop. Points into Frame when all of the
// rectangle lies on it; otherwise draws it into Scratch (Width x Height, 4 bytes a pixel),
// black where it lies off the frame. Stride gets the bytes a row of what is returned.
// nullptr while the frame has no pixels.
const std::uint8_t* CastRegion(const pictaro::platform::PipeWireStream::Frame& Frame, int OriginX,
                               int OriginY, const TRect& Rect, int Width, int Height,
                               std::uint8_t* Scratch, std::size_t& Stride);
