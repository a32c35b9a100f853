#pragma once

#include "platform/x11/X11Desktop.h"

namespace pictaro::platform {

// The lowest root row, plus one, that panels docked at the bottom of the root leave free
// over the columns of Area (physical pixels): Area's bottom when no such panel reserves
// space there. Panels are the window manager's clients that reserve an edge of the root
// (_NET_WM_STRUT_PARTIAL, or the older _NET_WM_STRUT); one on another edge, or beside
// Area, changes nothing.
int FreeBottom(const ScreenBox& Area);

}  // namespace pictaro::platform
