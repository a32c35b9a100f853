#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Desktop.h"

class QImage;

// The desktop on Wayland, through the desktop portals on the D-Bus session bus. A
// Wayland compositor lets no program read the screen, the pointer or other programs'
// windows by itself: each picture of the screen is one request to the Screenshot portal,
// which the desktop may first put to its user. The picture the portal leaves in a file
// (GNOME writes it into the user's Pictures folder) is read and the file removed, so the
// user's folders get only what the program itself writes; a name that leads to anything
// but a file of the user's own, or to one larger than a picture can be, is left alone.
namespace pictaro::platform {

class WaylandDesktop final : public Desktop {
 public:
  WaylandDesktop();
  ~WaylandDesktop() override;
  WaylandDesktop(const WaylandDesktop&) = delete;
  WaylandDesktop& operator=(const WaylandDesktop&) = delete;

  // The screens as the compositor tells the toolkit of them.
  std::vector<DisplayScreen> screens() override;
  // None: the desktop does not say where the pointer is, so "the monitor under the
  // pointer" cannot be told and the whole desktop is taken.
  std::vector<ScreenBox> monitors() override;
  // The screens' bounds, or the last picture's size once there is one.
  ScreenBox root() override;
  std::optional<ScreenPoint> pointer() override { return std::nullopt; }

  bool seesWindows() const override { return false; }
  bool placesWindows() const override { return false; }
  bool castsScreen() const override { return true; }
  std::uint32_t activeWindow() override { return 0; }
  std::uint32_t windowAtPointer() override { return 0; }
  std::optional<ScreenBox> windowArea(std::uint32_t) override { return std::nullopt; }
  std::optional<ScreenBox> windowGeometry(std::uint32_t) override { return std::nullopt; }

  // A fresh picture of the whole desktop from the portal, cut to area. Throws
  // DesktopRefused when the desktop or its user says no, std::runtime_error when there is
  // no portal or its picture cannot be read.
  ScreenPixels grab(const ScreenBox& area) override;
  // Unknown: one pixel is not worth a request that the desktop may put to its user.
  std::optional<std::uint32_t> pixel(int, int) override { return std::nullopt; }
  // Unknown: the portal's picture shows the cursor as the desktop chooses.
  bool readCursor(CursorImage&) override { return false; }
  bool usesSharedMemory() const override { return false; }

  // Through the portal's PickColor, where the desktop's portal offers one.
  bool picksColors() const override { return true; }
  std::optional<std::uint32_t> pickColor() override;

  // From KWin's screenshot service, where the session has one.
  std::optional<ScreenPixels> grabActiveWindow(bool Cursor) override;

  std::unique_ptr<Desktop> another() const override;

 private:
  // Keeps a copy of Picture (RGB32) and hands over its part in Area.
  ScreenPixels keep(const QImage& Picture, const ScreenBox& Area);

  std::vector<std::uint8_t> FPixels;  // the last picture as B,G,R,X rows
  ScreenBox FPicture;                 // its size
};

// Whether the Wayland compositor that WAYLAND_DISPLAY names accepts a connection now.
bool waylandReachable();

}  // namespace pictaro::platform
