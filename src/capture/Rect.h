#pragma once

// A rectangle in physical screen pixels. Right and Bottom lie just outside it, so a
// rectangle with Right <= Left or Bottom <= Top is empty.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(int X, int Y) const { return X >= Left && X < Right && Y >= Top && Y < Bottom; }
  friend bool operator==(const TRect&, const TRect&) = default;
};
