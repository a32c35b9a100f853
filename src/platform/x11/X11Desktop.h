#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Desktop.h"

// The desktop on X11: the root window's pixels through xcb (MIT-SHM when it can), the
// pointer, the RandR monitors, where windows lie (EWMH), the cursor image (XFixes), and
// the screens as Qt places windows on them.
namespace pictaro::platform {

// Whether the X display that DISPLAY names can be opened now.
bool displayReachable();

class X11Desktop final : public Desktop {
 public:
  // Uses Qt's connection when the application runs on xcb, else opens one of its own.
  // Shared memory is used when allowed, the PICTARO_NO_SHM environment variable is unset
  // or empty, and the server offers it on this machine; otherwise every grab is a plain
  // GetImage. Without a display the object exists, but grabs and window lookups throw
  // std::runtime_error. ownConnection opens a connection of its own even under Qt.
  explicit X11Desktop(bool allowSharedMemory = true, bool ownConnection = false);
  ~X11Desktop() override;
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  bool usesSharedMemory() const override;

  // The root window's current size (it changes with RandR).
  ScreenBox root() override;

  // One grab of the part of area that lies on the root. Throws std::runtime_error when
  // the screen is not true colour at 16, 24 or 32 bits per pixel, or the server refuses
  // the grab.
  ScreenPixels grab(const ScreenBox& area) override;

  std::optional<ScreenPoint> pointer() override;

  // The colour of one root pixel as 0xRRGGBB, read on its own without a grab; nullopt
  // when the point is off the root, the screen cannot be read (see grab) or
  // there is no display. Never throws: it is asked ten times a second.
  std::optional<std::uint32_t> pixel(int x, int y) override;

  // The active RandR monitors; empty when the server has none to report.
  std::vector<ScreenBox> monitors() override;

  // Where a window shows on the root. For a top-level window that is its visible frame:
  // the client grown by the window manager's decorations (_NET_FRAME_EXTENTS) and
  // shrunk by shadows the client draws itself (_GTK_FRAME_EXTENTS); for any other
  // window its own area. Only the part on the root: empty for a window wholly off the
  // screen. nullopt when the window no longer exists.
  std::optional<ScreenBox> windowArea(std::uint32_t window) override;

  // Fills image with the current cursor, reusing its buffer; false when the server
  // cannot tell (no XFixes).
  bool readCursor(CursorImage& image) override;

  std::vector<DisplayScreen> screens() override;
  std::uint32_t activeWindow() override;
  std::uint32_t windowAtPointer() override;
  std::optional<ScreenBox> windowGeometry(std::uint32_t window) override;
  // Another reader of the same display, with shared memory allowed as in this one, on a
  // connection of its own: the replies to its grabs then wake neither Qt's event reader
  // nor anyone waiting on Qt's connection.
  std::unique_ptr<Desktop> another() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pictaro::platform
