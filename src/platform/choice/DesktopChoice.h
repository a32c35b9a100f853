#pragma once

#include <memory>
#include <optional>

#include "platform/Desktop.h"

// Which desktop the program talks to, chosen once at start, before the application is
// made: the toolkit runs on the same display server as the captures read.
namespace pictaro::platform {

enum class DesktopKind { X11, Wayland };

// PICTARO_PLATFORM ("x11" or "wayland") when it is set; otherwise Wayland in a Wayland
// session (WAYLAND_DISPLAY or XDG_SESSION_TYPE says so) whose compositor accepts a
// connection, else X11. nullopt for any other PICTARO_PLATFORM.
std::optional<DesktopKind> chooseDesktop();

// Makes the toolkit use Kind's display server (QT_QPA_PLATFORM); call before the
// application is made.
void useDesktop(DesktopKind Kind);

// Whether Kind's display server accepts a connection now.
bool desktopReachable(DesktopKind Kind);

// What captures read the screen through on Kind.
std::unique_ptr<Desktop> makeDesktop(DesktopKind Kind);

}  // namespace pictaro::platform
