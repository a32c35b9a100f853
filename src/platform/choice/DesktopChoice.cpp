/*
 * Picks the display server from the environment, points Qt at it and builds the matching Desktop;
 * chooseDesktop and useDesktop run before the application is made.
 */
#include "platform/choice/DesktopChoice.h"

#include <cstdlib>
#include <string_view>

#include "platform/wayland/WaylandDesktop.h"
#include "platform/x11/X11Desktop.h"

namespace pictaro::platform {

std::optional<DesktopKind> chooseDesktop() {
  const char* forced = std::getenv("PICTARO_PLATFORM");
  // An empty PICTARO_PLATFORM counts as unset; any other unknown value gives nullopt, not a
  // fallback.
  if (forced && *forced) {
    const std::string_view name(forced);
    if (name == "x11") return DesktopKind::X11;
    if (name == "wayland") return DesktopKind::Wayland;
    return std::nullopt;
  }
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool waylandSession =
      (display && *display) || (session && std::string_view(session) == "wayland");
  // A Wayland session whose compositor refuses a connection gets X11, whose display is not checked
  // here.
  return waylandSession && waylandReachable() ? DesktopKind::Wayland : DesktopKind::X11;
}

// Overwrites any QT_QPA_PLATFORM already set.
void useDesktop(DesktopKind Kind) {
  ::setenv("QT_QPA_PLATFORM", Kind == DesktopKind::Wayland ? "wayland" : "xcb", 1);
}

bool desktopReachable(DesktopKind Kind) {
  return Kind == DesktopKind::Wayland ? waylandReachable() : displayReachable();
}

std::unique_ptr<Desktop> makeDesktop(DesktopKind Kind) {
  if (Kind == DesktopKind::Wayland) return std::make_unique<WaylandDesktop>();
  return std::make_unique<X11Desktop>();
}

}  // namespace pictaro::platform
