/*
 * Maps the stored shortcut's key code to the names the key list shows, and back. KeyName names a
 * code; KeyListText swaps print screen's name for the list's "PrintScreen"; KeyCodeOfListText
 * undoes that swap before searching codes by name. KeyListIndex and ComposeHotKey join these to
 * the list entries and the modifier bits.
 */
#include "hotkey/KeyCodes.h"

namespace pictaro::hotkey {

namespace {

const QString kPrintScreenName = QStringLiteral("Sys Req");
const QString kPrintScreenEntry = QStringLiteral("PrintScreen");

}  // namespace

QString KeyName(quint16 code) {
  if (code >= 0x30 && code <= 0x39) return QString(QChar(code));
  // Keypad code 0x65 gives '0' + 5, so it is named "5", the same as main-keyboard code 0x35.
  if (code >= 0x60 && code <= 0x69) return QString(QChar('0' + code - 0x60));
  if (code >= 0x41 && code <= 0x5A) return QString(QChar(code));
  if (code >= 0x70 && code <= 0x87) return QStringLiteral("F%1").arg(code - 0x70 + 1);
  if (code == 0x2E) return QStringLiteral("Del");
  if (code == 0x2C) return kPrintScreenName;
  return {};
}

const QStringList& KeyListEntries() {
  // Built once on the first call, so the returned reference stays valid for the rest of the
  // program.
  static const QStringList entries = [] {
    QStringList list{kPrintScreenEntry};
    for (char c = 'A'; c <= 'Z'; ++c) list << QString(QChar(c));
    for (char c = '1'; c <= '9'; ++c) list << QString(QChar(c));
    list << QStringLiteral("0");
    for (int n = 1; n <= 12; ++n) list << QStringLiteral("F%1").arg(n);
    list << QStringLiteral("DEL");
    return list;
  }();
  return entries;
}

QString KeyListText(quint16 code) {
  const QString name = KeyName(code);
  return name == kPrintScreenName ? kPrintScreenEntry : name;
}

quint16 KeyCodeOfListText(const QString& text) {
  const QString name = text == kPrintScreenEntry ? kPrintScreenName : text;
  if (name.isEmpty()) return 0;
  // Searching upward reaches the main digits 0x30–0x39 before the keypad's 0x60–0x69, so "5"
  // yields 0x35.
  for (quint16 code = 0x08; code <= 0xFF; ++code)
    if (KeyName(code).compare(name, Qt::CaseInsensitive) == 0) return code;
  return 0;
}

int KeyListIndex(const QStringList& entries, quint16 shortcut) {
  // The modifier bits are masked off first, so 0x4041 (Ctrl+A) looks for "A".
  const QString text = KeyListText(shortcut & kKeyMask);
  if (text.isEmpty()) return -1;
  for (int i = 0; i < entries.size(); ++i)
    if (entries[i].compare(text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

quint16 ComposeHotKey(const QString& text, bool shift, bool ctrl, bool alt) {
  quint16 value = KeyCodeOfListText(text);
  if (alt) value |= kAlt;
  if (ctrl) value |= kCtrl;
  if (shift) value |= kShift;
  return value;
}

}  // namespace pictaro::hotkey
