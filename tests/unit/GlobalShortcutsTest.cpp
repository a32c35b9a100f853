// The key the program asks a Wayland desktop's GlobalShortcuts portal for, in the
// portal's own form.
#include <gtest/gtest.h>

#include "platform/wayland/GlobalShortcuts.h"
#include "platform/x11/GlobalKey.h"

namespace {

using namespace pictaro::platform;

// portalTrigger writes the modifiers in the fixed order CTRL, ALT, SHIFT, whichever bits are set,
// joined by '+' before the key name. Letters are lower case and keypad keys get a KP_ prefix. A
// code that is itself a modifier gives an empty string.
TEST(GlobalShortcutsTest, TriggersNameKeysInThePortalsForm) {
  struct Case {
    std::uint16_t VirtualKey;
    unsigned Modifiers;
    const char* Trigger;
  };
  const Case cases[] = {
      {0x2C, 0, "Print"},
      {0x2C, ModShift | ModControl, "CTRL+SHIFT+Print"},
      {0x41, ModAlt, "ALT+a"},
      {0x39, ModControl | ModAlt | ModShift, "CTRL+ALT+SHIFT+9"},
      {0x7B, 0, "F12"},
      {0x63, ModControl, "CTRL+KP_3"},
      {0x2E, ModControl | ModAlt, "CTRL+ALT+Delete"},
      {0x10, ModShift, ""},  // a modifier alone is no key
  };
  for (const Case& c : cases)
    EXPECT_EQ(portalTrigger(c.VirtualKey, c.Modifiers).toStdString(), c.Trigger)
        << std::hex << c.VirtualKey << " " << c.Modifiers;
}

// The session's desktop names are split on ':'. The key is served only when a backend file lists
// the GlobalShortcuts interface and its UseIn names one of those desktops, compared without case.
// In the second case GNOME gets false: the only file listing the interface is meant for KDE.
TEST(GlobalShortcutsTest, OnlyABackendOfTheSessionsDesktopServesTheKey) {
  const QString kde = QStringLiteral(
      "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.kde\n"
      "Interfaces=org.freedesktop.impl.portal.Screenshot;"
      "org.freedesktop.impl.portal.GlobalShortcuts\nUseIn=KDE\n");
  const QString gnome43 =
      QStringLiteral("[portal]\nInterfaces=org.freedesktop.impl.portal.Screenshot;\nUseIn=gnome\n");
  const QString gnome48 = QStringLiteral(
      "[portal]\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts;\nUseIn=gnome\n");
  const QString hyprland = QStringLiteral(
      "[portal]\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts\nUseIn=wlroots;Hyprland\n");
  struct Case {
    QStringList Files;
    const char* Desktop;
    bool Served;
  };
  const Case cases[] = {
      {{kde, gnome43}, "KDE", true},
      {{kde, gnome43}, "GNOME", false},  // KDE's backend would be lent to GNOME 43
      {{kde, gnome48}, "ubuntu:GNOME", true},
      {{hyprland}, "Hyprland", true},
      {{gnome43}, "sway", false},
      {{}, "KDE", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(portalServesShortcuts(c.Files, QString::fromUtf8(c.Desktop).split(QLatin1Char(':'))),
              c.Served)
        << c.Desktop << " with " << c.Files.size() << " backends";
}

}  // namespace
