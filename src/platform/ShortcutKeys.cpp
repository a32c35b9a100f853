/*
 * Names keys by their numeric code in the words desktops use in accelerators, and puts the held
 * modifiers before the name in the order a desktop lists them.
 */
#include "platform/ShortcutKeys.h"

#include <QChar>

namespace pictaro::platform {

QString acceleratorKeyName(std::uint16_t VirtualKey) {
  if (VirtualKey == 0x2C) return QStringLiteral("Print");
  if (VirtualKey == 0x2E) return QStringLiteral("Delete");
  // Letters and digits become their own character, lowered: 0x41 gives "a".
  if ((VirtualKey >= 0x41 && VirtualKey <= 0x5A) || (VirtualKey >= 0x30 && VirtualKey <= 0x39))
    return QChar(VirtualKey).toLower();
  // 0x74 gives "F5" (0x74 - 0x70 + 1).
  if (VirtualKey >= 0x70 && VirtualKey <= 0x7B)
    return QStringLiteral("F%1").arg(VirtualKey - 0x70 + 1);
  // 0x63 gives "KP_3".
  if (VirtualKey >= 0x60 && VirtualKey <= 0x69)
    return QStringLiteral("KP_%1").arg(VirtualKey - 0x60);
  return {};
}

QString spelledKey(std::uint16_t VirtualKey, unsigned Modifiers,
                   std::initializer_list<ModifierName> Names) {
  const QString key = acceleratorKeyName(VirtualKey);
  if (key.isEmpty()) return {};
  QString spelled;
  // With Names {CTRL+, SHIFT+} and both bits set, this gives "CTRL+SHIFT+" before the key; bits
  // absent from Names are not written.
  for (const ModifierName& name : Names)
    if (Modifiers & name.Bit) spelled += QLatin1String(name.Text);
  return spelled + key;
}

}  // namespace pictaro::platform
