/*
 * Region frame rules in physical pixels, with no Qt types: the hole inside a window, the smallest
 * window, which head parts fit, the border cell under a point, the pulsing border colour,
 * arrow-key steps, the on-screen test and centring. The frame window turns its logical geometry
 * into physical pixels before calling them.
 */
#include "capture/AreaGeometry.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Rgb.h"

TRect AreaHole(int Left, int Top, int Width, int Height, int Head) {
  return {Left + kAreaBorder, Top + Head + kAreaBorder, Left + Width - kAreaBorder,
          Top + Height - kAreaBorder};
}

void AreaCanResize(int& NewWidth, int& NewHeight, int Head) {
  // Each side is raised on its own; with Head 25, a height of 30 leaves -7 for the hole, so it
  // becomes 39.
  if (NewWidth - 2 * kAreaBorder < kAreaMinHole) NewWidth = 2 * kAreaBorder + kAreaMinHole;
  if (NewHeight - Head - 2 * kAreaBorder < kAreaMinHole)
    NewHeight = Head + 2 * kAreaBorder + kAreaMinHole;
}

TAreaHeadParts AreaHeadParts(int Width) { return {Width > 292, Width > 112, Width > 64}; }

TAreaHit AreaHitTest(int X, int Y, int Width, int Height, int Head) {
  const int column = X < kAreaBorder ? 0 : X < Width - kAreaBorder ? 1 : 2;
  // The head counts as the top row, so a point there reads as a top edge; row * 3 + column follows
  // the enum's order, e.g. row 1, column 1 is Hole.
  const int row = Y < Head + kAreaBorder ? 0 : Y < Height - kAreaBorder ? 1 : 2;
  return static_cast<TAreaHit>(row * 3 + column);
}

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c) {
  const long long n = std::llabs(static_cast<long long>(a) * b);
  const long long d = std::llabs(static_cast<long long>(c));
  // Adding half the divisor rounds the magnitude; e.g. 255 * 45 / 100 is 11475, and (11475 + 50) /
  // 100 gives 115.
  const long long magnitude = (n + d / 2) / d;
  return static_cast<int>(((a < 0) != (b < 0)) != (c < 0) && n != 0 ? -magnitude : magnitude);
}

}  // namespace

std::uint32_t DarkenColor(std::uint32_t Color, int Percent) {
  const auto darker = [&](int c) {
    return static_cast<std::uint32_t>(std::clamp(c - mulDiv(c, Percent, 100), 0, 255));
  };
  using namespace pictaro::platform;
  return PackRgb(darker(RedOf(Color)), darker(GreenOf(Color)), darker(BlueOf(Color)));
}

int TAreaPulse::Tick() {
  const int now = Percent;
  // The turn comes after 45 is returned: 40 still steps up to 45, which then steps down.
  if (Percent > 40) Inc = false;
  if (Percent == 0) Inc = true;
  Percent = static_cast<std::uint8_t>(Inc ? Percent + 5 : Percent - 5);
  return now;
}

TAreaKeyMove AreaKeyMove(TAreaKey Key, bool Shift, bool Ctrl) {
  const int step = Shift ? 1 : Ctrl ? 10 : 0;
  if (step) {
    switch (Key) {
      case TAreaKey::Up:
        return {0, 0, 0, -step};
      case TAreaKey::Down:
        return {0, 0, 0, step};
      case TAreaKey::Left:
        return {0, 0, -step, 0};
      case TAreaKey::Right:
        return {0, 0, step, 0};
    }
  }
  switch (Key) {
    case TAreaKey::Up:
      return {0, -1, 0, 0};
    case TAreaKey::Down:
      return {0, 1, 0, 0};
    case TAreaKey::Left:
      return {-1, 0, 0, 0};
    case TAreaKey::Right:
      return {1, 0, 0, 0};
  }
  return {};
}

bool IsOnScreen(const std::vector<TRect>& Monitors, int X, int Y) {
  return std::any_of(Monitors.begin(), Monitors.end(),
                     [&](const TRect& monitor) { return monitor.Contains(X, Y); });
}

TAreaPlace AreaCentred(int ScreenWidth, int ScreenHeight, int Width, int Height) {
  return {(ScreenWidth - Width) / 2, (ScreenHeight - Height) / 2};
}
