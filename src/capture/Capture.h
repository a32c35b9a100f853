#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "capture/Bitmap.h"
#include "capture/Rect.h"
#include "platform/Desktop.h"

class TWebBrowser;

// The window a capture was asked for was closed before its area could be read.
class EWindowGone : public std::runtime_error {
 public:
  EWindowGone() : std::runtime_error("The window to capture no longer exists") {}
};

// The screen grabber. One per main window, kept for its life: the connection, the shared
// memory the server writes grabs into and the cursor reader are set up once.
// Without an X display it can still be made; captures then throw std::runtime_error.
// It reads the screen through the desktop it is given (the X11 one unless told), and
// lends that desktop to the windows that need it.
class TCapture {
 public:
  TCapture();
  // AllowSharedMemory false reads every grab through the X socket, as on a remote
  // display.
  explicit TCapture(bool AllowSharedMemory);
  // Reads through Desktop, which must not be null.
  explicit TCapture(std::unique_ptr<pictaro::platform::Desktop> Desktop);
  ~TCapture();
  TCapture(const TCapture&) = delete;
  TCapture& operator=(const TCapture&) = delete;

  bool ShowCursor() const { return FShowCursor; }
  void SetShowCursor(bool Value) { FShowCursor = Value; }
  bool UsesSharedMemory() const;
  pictaro::platform::Desktop& Desktop() const { return *FDesktop; }

  // Sizes Bitmap to the rectangle (32 bpp) and copies that screen area into it, then
  // the cursor when ShowCursor. What lies outside the screen comes out black; an empty
  // rectangle gives a 0x0 bitmap.
  void Capture(TBitmap& Bitmap, const TRect& Rect);
  // Handle 0: the monitor nearest the pointer, whole. Otherwise the X window's area as
  // it shows on screen (with its window manager frame for a top-level window). Throws
  // EWindowGone when the window no longer exists, leaving Bitmap 0x0.
  void Capture(TBitmap& Bitmap, std::uint32_t Handle);
  // The whole page that WB shows, however far it reaches beyond the window, drawn by
  // the browser rather than read from the screen: the cursor is never in it. Every
  // failure is swallowed; Bitmap then stays empty or holds what was painted.
  void Capture(TBitmap& Bitmap, TWebBrowser& WB);
  // Copies the screen area into a caller's 32 bpp surface of at least the rectangle's
  // size, at (0, 0), then the cursor when ShowCursor.
  void CaptureInto(std::uint8_t* Pixels, std::size_t Stride, const TRect& Rect);
  // Grabs the rectangle and hands back its pixels where the grab left them, without a
  // copy: valid until the next grab, Stride bytes a row, the cursor drawn in when
  // ShowCursor. nullptr when part of the rectangle lies off the screen (CaptureInto
  // fills that part with black).
  const std::uint8_t* Grab(const TRect& Rect, std::size_t& Stride);
  // Draws the current cursor onto a Width x Height surface whose origin shows the
  // screen point (Left, Top).
  void DrawMouse(std::uint8_t* Pixels, std::size_t Stride, int Width, int Height, int Left,
                 int Top);

  // The pointer's position on the screen; nullopt without a display.
  std::optional<pictaro::platform::ScreenPoint> CursorPos();
  // The colour of the screen pixel at (X, Y) as 0xRRGGBB, read alone without a capture;
  // nullopt when the point is off the screen or the screen cannot be read.
  std::optional<std::uint32_t> GetPixel(int X, int Y);

  // The area Capture(Bitmap, Handle) copies.
  TRect HandleRect(std::uint32_t Handle);

 private:
  std::unique_ptr<pictaro::platform::Desktop> FDesktop;
  pictaro::platform::CursorImage FCursor;
  bool FShowCursor = true;
};
