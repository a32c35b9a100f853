#pragma once

// The crawling black-and-white dashes of the window highlighter's ring, and the line
// stepping that lays them out pixel by pixel. Plain data only: the widget hands in its
// pixel buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// A 32-bit pixel buffer in 0xAARRGGBB words (as QImage::Format_RGB32 holds it); Stride
// counts pixels, not bytes.
struct TDashCanvas {
  std::uint32_t* Pixels = nullptr;
  std::ptrdiff_t Stride = 0;
  int Width = 0;
  int Height = 0;
};

constexpr std::uint32_t DashBlack = 0xFF000000u;
constexpr std::uint32_t DashWhite = 0xFFFFFFFFu;

// Calls Proc(X, Y) for each pixel of the line from (X1, Y1) to (X2, Y2), leaving out the
// end point: one pixel per step along the longer axis, and a step along the shorter one
// whenever the exact line has moved on by more than half a pixel. Leaving out the end
// point lets segments that continue one another visit their shared corner once.
template <class TProc>
void LineDDA(int X1, int Y1, int X2, int Y2, TProc&& Proc) {
  const int dx = std::abs(X2 - X1);
  const int dy = std::abs(Y2 - Y1);
  const int sx = X2 < X1 ? -1 : 1;
  const int sy = Y2 < Y1 ? -1 : 1;
  const bool xMajor = dx >= dy;
  const int steps = xMajor ? dx : dy;
  const int minor = xMajor ? dy : dx;
  // Twice the distance, in units of 1 / steps pixel, that the exact line lies ahead of
  // the pixel on the shorter axis: whole numbers only.
  int error = 0;
  int x = X1;
  int y = Y1;
  for (int i = 0; i < steps; ++i) {
    Proc(x, y);
    error += 2 * minor;
    if (error > steps) {
      error -= 2 * steps;
      if (xMajor)
        y += sy;
      else
        x += sx;
    }
    if (xMajor)
      x += sx;
    else
      y += sy;
  }
}

// Sets the dash phase back to before the first pixel; the next pixel is black.
void ResetDash();

// The next pixel of the dashes, at (X, Y) of Data: five black, then three white. The
// phase lives on between calls, so a pattern drawn in pieces stays continuous.
void DashPixel(int X, int Y, TDashCanvas& Data);

// Draws the one-pixel ring along the canvas's border with DashPixel, clockwise from the
// top-left corner, each border pixel once: 2 * (Width - 1) + 2 * (Height - 1) pixels
// (the ring of a canvas at least 2 x 2; the highlighter's always is).
// Redrawing the same ring moves the dashes on by that length modulo 8, against the
// drawing direction, so they crawl.
void DrawDashRing(TDashCanvas& Canvas);
