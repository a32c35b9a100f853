#pragma once

#include <cstdint>
#include <vector>

#include "capture/Rect.h"

// The region frame's rules, in physical pixels: a head bar of height Head on top, a
// border of kAreaBorder pixels around the hole, and the hole, which is what a region
// capture takes.

constexpr int kAreaBorder = 6;
// The three custom sizes a first start offers, in the order of the frame's size menu.
struct TAreaSize {
  int Width;
  int Height;
};
constexpr TAreaSize kAreaCustomSizes[3] = {{320, 240}, {640, 480}, {720, 480}};

// The smallest hole: a region capture of fewer pixels than this makes no sense to aim.
constexpr int kAreaMinHole = 2;

// The hole of a frame window at (Left, Top) of Width x Height.
TRect AreaHole(int Left, int Top, int Width, int Height, int Head);

// Raises a requested window size so that the hole stays at least 2 x 2.
void AreaCanResize(int& NewWidth, int& NewHeight, int Head);

// Which parts of the head bar a window of this width has room for; a narrow frame loses
// the time display first, then the close icon, then the size label.
struct TAreaHeadParts {
  bool Rec = false;
  bool Close = false;
  bool Size = false;
  friend bool operator==(const TAreaHeadParts&, const TAreaHeadParts&) = default;
};
TAreaHeadParts AreaHeadParts(int Width);

// Where a point of the frame window (window coordinates) lies: a border cell that
// resizes the frame, or the hole.
enum class TAreaHit : std::uint8_t {
  TopLeft,
  Top,
  TopRight,
  Left,
  Hole,
  Right,
  BottomLeft,
  Bottom,
  BottomRight
};
TAreaHit AreaHitTest(int X, int Y, int Width, int Height, int Head);

// Colour as 0x00RRGGBB, each channel darkened by Percent with rounding to the nearest
// (halves away from zero).
std::uint32_t DarkenColor(std::uint32_t Color, int Percent);

// The border's pulse: 0, 5, ..., 45, 40, ..., 5, 0, 5, ... percent darker, one step per
// tick, 18 ticks per cycle.
struct TAreaPulse {
  std::uint8_t Percent = 0;
  bool Inc = true;
  // The darkening to paint now; moves on to the next.
  int Tick();
};

// What an arrow key does to the frame window: Shift resizes by 1, Ctrl by 10 (Shift
// wins), otherwise the window moves by 1. Resizes move the bottom or right edge.
enum class TAreaKey : std::uint8_t { Up, Down, Left, Right };
struct TAreaKeyMove {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TAreaKeyMove&, const TAreaKeyMove&) = default;
};
TAreaKeyMove AreaKeyMove(TAreaKey Key, bool Shift, bool Ctrl);

// True when (X, Y) lies on one of the monitors (left and top edges inside, right and
// bottom outside).
bool IsOnScreen(const std::vector<TRect>& Monitors, int X, int Y);

// Where a window of Width x Height sits centred on a screen of ScreenWidth x
// ScreenHeight.
struct TAreaPlace {
  int Left = 0;
  int Top = 0;
};
TAreaPlace AreaCentred(int ScreenWidth, int ScreenHeight, int Width, int Height);
