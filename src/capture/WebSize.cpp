#include "capture/WebSize.h"

#include <algorithm>

TWebSize WebCaptureSize(const TPageExtent& Page) {
  constexpr int across = kWebEdge + kWebScrollBar + kWebExtra;
  int width = Page.BodyWidth + across;
  int height = Page.BodyHeight;
  // A root element that scrolls holds the page (the body's margins, content outside the
  // body). One that does not only reports the view it sits in, which says nothing about
  // the page.
  if (Page.RootWidth > Page.RootClientWidth) width = std::max(width, Page.RootWidth + across);
  if (Page.RootHeight > Page.RootClientHeight) height = std::max(height, Page.RootHeight);
  for (const auto& [frameWidth, frameHeight] : Page.Frames) {
    width = std::max(width, frameWidth);
    height = std::max(height, frameHeight);
  }
  if (width < 100) width = 1024;
  if (height < 100) height = 768;
  width = std::min(width, kWebMaxSide);
  height = std::min(height, kWebMaxSide);
  if (static_cast<long long>(width) * height > kWebMaxPixels)
    height = static_cast<int>(kWebMaxPixels / width);
  return {width, height};
}
