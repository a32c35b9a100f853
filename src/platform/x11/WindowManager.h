#pragma once

#include <cstdint>
#include <optional>

#include "platform/Desktop.h"

// Requests to the X window manager, on the connection Qt already holds.
namespace pictaro::platform {

// Asks the window manager to raise and focus the window (EWMH _NET_ACTIVE_WINDOW).
// The request says it comes from a pager, which window managers honour without
// applying their focus-stealing prevention: the user asked for this window by starting
// the program again or by clicking its tray icon.
void activateWindow(std::uint32_t window);

// Ends a move or resize the window manager was asked to run with the mouse. A quick
// click's button release can reach the window before the manager has taken the pointer;
// the manager would then go on moving the window with the button up.
void cancelMoveResize(std::uint32_t window);

// The window the window manager reports as active (_NET_ACTIVE_WINDOW on the root), 0
// when there is none or no EWMH window manager runs.
std::uint32_t activeWindow();

// Where one of the program's own windows lies on the root in physical pixels, as the X
// server has it. A window the window manager moved or sized may lie between two of Qt's
// logical pixels on a scaled screen. nullopt when there is no such window or no display.
std::optional<ScreenBox> windowGeometry(std::uint32_t window);

// The innermost window under the mouse pointer: the control there if it has a window of
// its own, else the top-level window; 0 when the pointer is over the bare root.
std::uint32_t windowAtPointer();

}  // namespace pictaro::platform
