#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Reading the X screen: its pixels, the pointer, the monitors, where windows lie and
// the cursor image. Everything in physical root-window pixels.
namespace pictaro::platform {

struct ScreenBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// The cursor as it is shown now.
struct CursorImage {
  int x = 0;  // the pointer on the root
  int y = 0;
  int hotX = 0;  // the hotspot within the image
  int hotY = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;  // 0xAARRGGBB, alpha premultiplied, rows top-down
};

// Pixels of a grab, 32 bpp B,G,R,X rows top-down (the fourth byte is whatever the
// server left there, or 0 on a screen of another format, which is converted through its
// visual's masks), showing the screen's area box. Valid until the next grab.
struct ScreenPixels {
  ScreenBox box;
  const std::uint8_t* data = nullptr;  // nullptr when nothing of the area is on the root
  std::size_t stride = 0;
};

// Whether the X display that DISPLAY names can be opened now.
bool displayReachable();

class Screen {
 public:
  // Uses Qt's connection when the application runs on xcb, else opens one of its own.
  // Shared memory is used when allowed, the PICTARO_NO_SHM environment variable is unset
  // or empty, and the server offers it on this machine; otherwise every grab is a plain
  // GetImage. Without a display the object exists, but grabs and window lookups throw
  // std::runtime_error.
  explicit Screen(bool allowSharedMemory = true);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  bool usesSharedMemory() const;

  // The root window's current size (it changes with RandR).
  ScreenBox root();

  // One grab of the part of area that lies on the root. Throws std::runtime_error when
  // the screen is not true colour at 16, 24 or 32 bits per pixel, or the server refuses
  // the grab.
  ScreenPixels grab(const ScreenBox& area);

  std::optional<ScreenPoint> pointer();

  // The colour of one root pixel as 0xRRGGBB, read on its own without a grab; nullopt
  // when the point is off the root, the screen cannot be read (see grab) or
  // there is no display. Never throws: it is asked ten times a second.
  std::optional<std::uint32_t> pixel(int x, int y);

  // The active RandR monitors; empty when the server has none to report.
  std::vector<ScreenBox> monitors();

  // Where a window shows on the root. For a top-level window that is its visible frame:
  // the client grown by the window manager's decorations (_NET_FRAME_EXTENTS) and
  // shrunk by shadows the client draws itself (_GTK_FRAME_EXTENTS); for any other
  // window its own area. Only the part on the root: empty for a window wholly off the
  // screen. nullopt when the window no longer exists.
  std::optional<ScreenBox> windowArea(std::uint32_t window);

  // Fills image with the current cursor, reusing its buffer; false when the server
  // cannot tell (no XFixes).
  bool readCursor(CursorImage& image);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pictaro::platform
