/*
 * Turns each desktop screen's box, given as origin and size, into a rectangle with an exclusive
 * right and bottom, keeping its ratio and the list order.
 */
#include "capture/Screens.h"

#include "platform/Desktop.h"

std::vector<TScreenScale> ScreenScales(
    const std::vector<pictaro::platform::DisplayScreen>& Screens) {
  std::vector<TScreenScale> scales;
  scales.reserve(Screens.size());
  for (const auto& screen : Screens) {
    const auto& b = screen.box;
    scales.push_back({{b.x, b.y, b.x + b.width, b.y + b.height}, screen.ratio});
  }
  return scales;
}
