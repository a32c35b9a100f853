#pragma once

#include "capture/WebBrowser.h"

// The web page capture lays a page out in a view as large as the page, plus the frame
// edge and the vertical scroll bar of a classic browser at 96 dpi, and then cuts those
// columns off the right side again. The image is therefore 6 pixels wider than the page.
inline constexpr int kWebEdge = 2;
inline constexpr int kWebScrollBar = 17;
inline constexpr int kWebExtra = 6;
// Pages larger than this are cut at it: a view of this many pixels still fits Chromium's
// software compositor and the memory of a desktop machine (about 256 MB an image copy).
inline constexpr int kWebMaxSide = 32000;
inline constexpr long long kWebMaxPixels = 64LL * 1024 * 1024;

struct TWebSize {
  int Width = 0;
  int Height = 0;
};

// The view size a capture of Page uses: the body's scroll size (raised to the root's when
// the root scrolls) plus the edge, the scroll bar and 6 pixels across, then raised to each
// readable frame's size; a side under 100 pixels becomes 1024 x 768; both held to the cap.
TWebSize WebCaptureSize(const TPageExtent& Page);
