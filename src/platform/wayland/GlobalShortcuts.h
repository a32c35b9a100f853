#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

class QDBusMessage;

// The one global capture key on a Wayland desktop that serves the GlobalShortcuts portal
// (KDE Plasma 5.27 and later, GNOME 48 and later, Hyprland): the program names the key it
// would like, the desktop binds it (or another one its user chose) and tells each press.
// The binding lives in a portal session that ends with the program.
namespace pictaro::platform {

// The portal's form of a key with GlobalKeyModifier bits ("CTRL+SHIFT+Print"), from a
// Windows virtual-key code as the hotkey stores it; empty for a key it cannot name.
QString portalTrigger(std::uint16_t VirtualKey, unsigned Modifiers);

// Whether one of the portal backends described by PortalFiles (the texts of the
// xdg-desktop-portal ".portal" files) declares GlobalShortcuts and is meant for one of
// Desktops (the names in XDG_CURRENT_DESKTOP). xdg-desktop-portal 1.16 also hands the
// interface to a backend meant for another desktop when the session's own has none (KDE's
// on GNOME 43, which then binds nothing): such a portal does not count.
bool portalServesShortcuts(const QStringList& PortalFiles, const QStringList& Desktops);

class GlobalShortcuts : public QObject {
  Q_OBJECT
  Q_MOC_INCLUDE(<QDBusMessage>)
 public:
  explicit GlobalShortcuts(QObject* parent = nullptr);
  ~GlobalShortcuts() override;

  // Whether the session's desktop portal serves GlobalShortcuts through a backend of the
  // session's desktop.
  static bool offered();

  // Asks the desktop for the key (dropping an earlier one first), Description being what
  // its shortcut settings list it as. False when the desktop refused, or said it bound no
  // key; nothing stays registered then.
  bool registerKey(std::uint32_t Id, std::uint16_t VirtualKey, unsigned Modifiers,
                   const QString& Description);
  void unregisterKey();

 signals:
  // One press of the registered key.
  void pressed(quint32 id);

 private Q_SLOTS:
  // The portal's Activated(session, shortcut id, time, options).
  void activated(const QDBusMessage& Message);

 private:
  QString FSession;  // the portal session's object path, empty without one
  std::uint32_t FId = 0;
};

}  // namespace pictaro::platform
