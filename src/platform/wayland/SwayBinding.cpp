#include "platform/wayland/SwayBinding.h"

#include <QStringList>
#include <cstdlib>

#include "platform/ShortcutKeys.h"

namespace pictaro::platform {

bool swayDesktop() {
  // sway names itself to the programs it starts; a program started from elsewhere in the
  // session knows it by the desktop's name.
  const char* socket = std::getenv("SWAYSOCK");
  if (socket && *socket) return true;
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return desktop && QString::fromLocal8Bit(desktop)
                        .split(QLatin1Char(':'))
                        .contains(QStringLiteral("sway"), Qt::CaseInsensitive);
}

QString swayBinding(std::uint16_t VirtualKey, unsigned Modifiers, const QString& Command) {
  // sway names keys by their XKB keysyms, as GNOME's accelerators do.
  const QString keys = spelledKey(VirtualKey, Modifiers,
                                  {{ModShift, "Shift+"}, {ModControl, "Ctrl+"}, {ModAlt, "Alt+"}});
  if (keys.isEmpty()) return {};
  return QStringLiteral("bindsym ") + keys + QStringLiteral(" exec ") + Command;
}

}  // namespace pictaro::platform
