#include "capture/Dash.h"

namespace {

// One bit that walks through the eight positions of a byte, one per pixel; 0 only
// before the first pixel.
std::uint8_t FDash = 0;

}  // namespace

void ResetDash() { FDash = 0; }

void DashPixel(int X, int Y, TDashCanvas& Data) {
  FDash = static_cast<std::uint8_t>(FDash << 1);
  if (FDash == 0) FDash = 1;
  // The three top positions of the eight are white.
  const std::uint32_t colour = (FDash & 0xE0) != 0 ? DashWhite : DashBlack;
  if (X < 0 || Y < 0 || X >= Data.Width || Y >= Data.Height) return;
  Data.Pixels[Y * Data.Stride + X] = colour;
}

void DrawDashRing(TDashCanvas& Canvas) {
  const int W1 = Canvas.Width - 1;
  const int H1 = Canvas.Height - 1;
  if (W1 < 0 || H1 < 0) return;
  const auto pixel = [&Canvas](int X, int Y) { DashPixel(X, Y, Canvas); };
  LineDDA(0, 0, W1, 0, pixel);
  LineDDA(W1, 0, W1, H1, pixel);
  LineDDA(W1, H1, 0, H1, pixel);
  // The left edge ends on the top-left corner, which the top edge began with.
  LineDDA(0, H1, 0, 0, pixel);
}
