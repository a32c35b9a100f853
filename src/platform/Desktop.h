#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// What the program asks of the desktop it runs on, in its own words: where the screens
// and windows are, where the pointer is, and the pixels and cursor shown. Everything in
// physical root-window pixels. X11Desktop (x11/X11Desktop.h) answers on X11; tests hand in
// one that answers with values they set, so the rules built on these answers run without a
// display. WaylandDesktop (wayland/WaylandDesktop.h) answers on Wayland. A grabber
// (TCapture) owns one and lends it to whoever needs the desktop.
namespace pictaro::platform {

// The desktop said no to what was asked: its user refused the question it put, or its
// settings forbid it.
class DesktopRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The desktop could not do what was asked, without its user having said no: its portal
// ended the request as failed (a screen cast it cannot start, a colour picker it has
// none of).
class DesktopFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScreenBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenBox&, const ScreenBox&) = default;
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// One screen as the toolkit places the program's windows on it: its area in physical
// pixels and the ratio of physical to logical pixels it is drawn with.
struct DisplayScreen {
  ScreenBox box;
  double ratio = 1.0;
  bool primary = false;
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

// Pixels of a grab, 32 bpp B,G,R,X rows top-down (the fourth byte is whatever the server
// left there, or 0 on a screen of another format, which is converted through its
// visual's masks), showing the screen's area box: the part of the asked area that lies
// on the root. Valid until the next grab.
struct ScreenPixels {
  ScreenBox box;
  const std::uint8_t* data = nullptr;  // nullptr when nothing of the area is on the root
  std::size_t stride = 0;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // The screens the toolkit knows now, in its order.
  virtual std::vector<DisplayScreen> screens() = 0;
  // The monitors the display server reports; empty when it reports none.
  virtual std::vector<ScreenBox> monitors() = 0;
  // The whole root window. Throws std::runtime_error when it cannot be read.
  virtual ScreenBox root() = 0;
  virtual std::optional<ScreenPoint> pointer() = 0;

  // The window the window manager reports as active, 0 for none.
  virtual std::uint32_t activeWindow() = 0;
  // The innermost window under the pointer, 0 over the bare root.
  virtual std::uint32_t windowAtPointer() = 0;
  // Where a window shows, for a top-level window with its frame, cut to the root;
  // nullopt when it no longer exists. Throws std::runtime_error without a display.
  virtual std::optional<ScreenBox> windowArea(std::uint32_t window) = 0;
  // Where one of the program's own windows lies as the server has it, frame not
  // included; nullopt when unknown.
  virtual std::optional<ScreenBox> windowGeometry(std::uint32_t window) = 0;

  // One grab of the part of area that lies on the root. Throws std::runtime_error when
  // the screen cannot be read.
  virtual ScreenPixels grab(const ScreenBox& area) = 0;
  // The colour of one root pixel as 0xRRGGBB; nullopt when it cannot be read. Never
  // throws.
  virtual std::optional<std::uint32_t> pixel(int x, int y) = 0;
  // Fills image with the current cursor, reusing its buffer; false when unknown.
  virtual bool readCursor(CursorImage& image) = 0;
  virtual bool usesSharedMemory() const = 0;

  // Whether the desktop tells where windows are and which one is active: X11 does, a
  // Wayland compositor tells no program.
  virtual bool seesWindows() const { return true; }
  // Whether the desktop lets a program place a window at a screen position and take the
  // keyboard: X11 does; a Wayland compositor places every window itself.
  virtual bool placesWindows() const { return true; }
  // Whether the desktop lets the user pick a colour on the screen its own way, in place
  // of the program reading the pixel under the pointer.
  virtual bool picksColors() const { return false; }
  // Whether the screen is recorded through the desktop's screen cast rather than read by
  // the program frame by frame: a Wayland compositor gives one picture per request.
  virtual bool castsScreen() const { return false; }
  // The colour the user picked the desktop's way, as 0xRRGGBB; nullopt when they
  // cancelled. Throws DesktopFailed when the desktop has no picker to offer,
  // std::runtime_error when it cannot be asked.
  virtual std::optional<std::uint32_t> pickColor() { return std::nullopt; }
  // A picture of the active window that a desktop which does not tell where windows are
  // hands over whole (KWin's own screenshot service does), the cursor in it when Cursor;
  // valid until the next grab. nullopt where the desktop offers none. Throws
  // DesktopRefused or std::runtime_error when it cannot be had.
  virtual std::optional<ScreenPixels> grabActiveWindow(bool /*Cursor*/) { return std::nullopt; }

  // A desktop of the same kind and settings for use on another thread (the recorder's
  // frames are grabbed on a thread of their own).
  virtual std::unique_ptr<Desktop> another() const = 0;
};

// The screens as Qt has them now (Screen::screens()); empty without an application.
std::vector<DisplayScreen> toolkitScreens();

}  // namespace pictaro::platform
