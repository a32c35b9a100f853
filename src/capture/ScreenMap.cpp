/*
 * Converts points and rectangles between physical and logical pixels by first picking the screen
 * they lie on, then scaling the offset from that screen's native origin by its ratio. Physical
 * lookups test each screen's native area. Logical lookups test an area that keeps the native
 * origin but divides the size by the ratio. Rectangles send only their top-left corner through
 * this lookup and scale their size by that corner screen's ratio.
 */
#include "capture/ScreenMap.h"

#include <cmath>

#include "capture/Monitors.h"

namespace {

TRect logicalArea(const TScreenScale& Screen) {
  const TRect& n = Screen.Native;
  // For example, a native area of 3840 x 2160 at origin (0, 0) with ratio 2 gives the logical area
  // 0, 0 to 1920, 1080.
  return {n.Left, n.Top, n.Left + static_cast<int>(std::lround(n.Width() / Screen.Ratio)),
          n.Top + static_cast<int>(std::lround(n.Height() / Screen.Ratio))};
}

int scaled(int Length, double Factor) { return static_cast<int>(std::lround(Length * Factor)); }

// Used when no screen is found (index -1): with origin (0, 0) and ratio 1, every conversion
// returns its input unchanged.
const TScreenScale kUnscaled{};

const TScreenScale& screenOf(const std::vector<TScreenScale>& Screens, int Index) {
  return Index >= 0 ? Screens[static_cast<std::size_t>(Index)] : kUnscaled;
}

}  // namespace

int ScreenOfPhysical(const std::vector<TScreenScale>& Screens, int X, int Y) {
  std::vector<TRect> areas;
  for (const TScreenScale& screen : Screens) areas.push_back(screen.Native);
  return NearestMonitor(areas, X, Y);
}

int ScreenOfLogical(const std::vector<TScreenScale>& Screens, int X, int Y) {
  std::vector<TRect> areas;
  for (const TScreenScale& screen : Screens) areas.push_back(logicalArea(screen));
  return NearestMonitor(areas, X, Y);
}

TScreenPoint LogicalToPhysical(const std::vector<TScreenScale>& Screens, int X, int Y) {
  const TScreenScale& s = screenOf(Screens, ScreenOfLogical(Screens, X, Y));
  // For example, a screen at native X 3840 with ratio 1.5 maps logical X 4140 to 3840 + round(300
  // * 1.5) = 4290.
  return {s.Native.Left + scaled(X - s.Native.Left, s.Ratio),
          s.Native.Top + scaled(Y - s.Native.Top, s.Ratio)};
}

TScreenPoint PhysicalToLogical(const std::vector<TScreenScale>& Screens, int X, int Y) {
  const TScreenScale& s = screenOf(Screens, ScreenOfPhysical(Screens, X, Y));
  return {s.Native.Left + scaled(X - s.Native.Left, 1 / s.Ratio),
          s.Native.Top + scaled(Y - s.Native.Top, 1 / s.Ratio)};
}

TRect LogicalRectToPhysical(const std::vector<TScreenScale>& Screens, int X, int Y, int Width,
                            int Height) {
  // The ratio is taken from the same screen the corner is looked up on, so the size and the corner
  // are scaled alike.
  const double ratio = screenOf(Screens, ScreenOfLogical(Screens, X, Y)).Ratio;
  const TScreenPoint corner = LogicalToPhysical(Screens, X, Y);
  return {corner.X, corner.Y, corner.X + scaled(Width, ratio), corner.Y + scaled(Height, ratio)};
}

TRect PhysicalRectToLogical(const std::vector<TScreenScale>& Screens, const TRect& Rect) {
  const double ratio = screenOf(Screens, ScreenOfPhysical(Screens, Rect.Left, Rect.Top)).Ratio;
  const TScreenPoint corner = PhysicalToLogical(Screens, Rect.Left, Rect.Top);
  return {corner.X, corner.Y, corner.X + scaled(Rect.Width(), 1 / ratio),
          corner.Y + scaled(Rect.Height(), 1 / ratio)};
}
