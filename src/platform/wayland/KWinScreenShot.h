#pragma once

#include <QImage>
#include <optional>

// KDE's compositor (KWin 5.27 and later) hands a picture of its active window to a program
// through its own D-Bus service org.kde.KWin.ScreenShot2, which no portal offers: the one
// way a Wayland program captures "the active window" on KDE. KWin answers only programs
// whose desktop file declares the service (X-KDE-DBUS-Restricted-Interfaces), found by the
// file's Exec path being the calling process's executable.
namespace pictaro::platform {

// The active window's picture, its server-side frame included (as an X11 window manager's
// frame is) and the cursor when Cursor, in physical pixels; nullopt where the session has
// no KWin with that service. Throws DesktopRefused when KWin does not let this program
// capture, std::runtime_error when it has no active window to give or its picture cannot
// be read, or is larger than a picture of the screens can be (pictureByteLimit).
std::optional<QImage> kwinActiveWindow(bool Cursor);

}  // namespace pictaro::platform
