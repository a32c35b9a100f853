#pragma once

#include <QString>
#include <cstdint>

// sway keeps global keys to itself as every Wayland compositor does, and serves no
// GlobalShortcuts portal: the key is a binding line of its configuration file.
namespace pictaro::platform {

// Whether the desktop is sway, whose key bindings are lines of its configuration file and
// which serves no GlobalShortcuts portal.
bool swayDesktop();

// The line of sway's configuration that makes the key (a Windows virtual-key code with
// GlobalKeyModifier bits) run Command: "bindsym Shift+Ctrl+Print exec Command"; empty for
// a key sway has no name for here.
QString swayBinding(std::uint16_t VirtualKey, unsigned Modifiers, const QString& Command);

}  // namespace pictaro::platform
