#pragma once

#include <vector>

#include "capture/Rect.h"

// Between the screen's physical X pixels and Qt's logical ones, screen by screen. Qt keeps
// each screen's native origin and divides the offset from it by that screen's ratio, so
// a screen right of a scaled one keeps its X position while its size shrinks: no single
// factor turns one space into the other once screens are scaled or lie away from (0, 0).

// One screen: its area in physical pixels and Qt's ratio of physical to logical there.
struct TScreenScale {
  TRect Native;
  double Ratio = 1.0;
};

struct TScreenPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TScreenPoint&, const TScreenPoint&) = default;
};

// The screen a physical point lies on, else the nearest one; -1 for no screens.
int ScreenOfPhysical(const std::vector<TScreenScale>& Screens, int X, int Y);
// The screen a logical point lies on (in its logical area), else the nearest one.
int ScreenOfLogical(const std::vector<TScreenScale>& Screens, int X, int Y);

// A point of one space in the other, by the screen it lies on (ratio 1 without screens).
TScreenPoint LogicalToPhysical(const std::vector<TScreenScale>& Screens, int X, int Y);
TScreenPoint PhysicalToLogical(const std::vector<TScreenScale>& Screens, int X, int Y);

// A logical rectangle in physical pixels: its top-left corner mapped, its size scaled by
// the ratio of the screen that corner lies on (the screen Qt draws the window for).
TRect LogicalRectToPhysical(const std::vector<TScreenScale>& Screens, int X, int Y, int Width,
                            int Height);
// A physical rectangle in logical pixels, the same way round: corner, then size.
TRect PhysicalRectToLogical(const std::vector<TScreenScale>& Screens, const TRect& Rect);
