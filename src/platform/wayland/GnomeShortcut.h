#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// GNOME's own keyboard shortcut that runs a command: a Wayland compositor gives no program
// a key grab, so the key is a custom keybinding in the desktop's settings
// (org.gnome.settings-daemon.plugins.media-keys), written through gsettings as the Settings
// application writes it.
namespace pictaro::platform {

// Whether this is GNOME and its settings take custom keybindings.
bool gnomeShortcutsOffered();

// Adds the program's keybinding, or changes the one it added: Accelerator in GNOME's
// form ("<Shift><Control>Print"), Command the line it runs. Throws std::runtime_error
// when the settings cannot be written.
void setGnomeShortcut(const QString& Accelerator, const QString& Command);
// Removes the program's keybinding, when there is one; other keybindings stay. Throws
// std::runtime_error when the settings cannot be written.
void removeGnomeShortcut();
// Whether the program's keybinding is in the desktop's list now.
bool hasGnomeShortcut();

// The list of keybinding paths in GVariant text ("['/a/', '/b/']", "@as []") with Path
// in it (Present) or without it, the others kept in their order.
QString withShortcutPath(const QString& List, const QString& Path, bool Present);

// An accelerator in one spelling, for comparing: modifiers as <Shift><Control><Alt><Super>
// in that order whatever their order or alias (<Primary>, <Ctrl>, <Mod1>), the key in
// lower case. Empty for an empty accelerator.
QString normalAccelerator(const QString& Accelerator);
// The strings of a GVariant text value: "['<Super>a', 'Print']" gives both, "'F1'" one.
QStringList stringsIn(const QString& Value);
// Where the desktop's settings already bind Accelerator (GNOME's form): "schema key" of a
// shell, window manager or media key binding, or the name of another custom keybinding;
// empty when nothing does. Two bindings of one key leave the later one without effect.
QString gnomeShortcutOwner(const QString& Accelerator);

// GNOME's accelerator for a Windows virtual-key code (as the hotkey stores it) with
// GlobalKeyModifier bits; empty for a key it cannot name.
QString gnomeAccelerator(std::uint16_t VirtualKey, unsigned Modifiers);

}  // namespace pictaro::platform
