#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The stored capture shortcut: a Windows virtual-key code in the low 13 bits and one bit
// per modifier, and the names the settings dialog shows for it.
namespace pictaro::hotkey {

constexpr quint16 kKeyMask = 0x1FFF;
constexpr quint16 kShift = 0x2000;
constexpr quint16 kCtrl = 0x4000;
constexpr quint16 kAlt = 0x8000;
constexpr quint16 kDefaultHotKey = 0x2C;  // print screen, no modifier

// The key's own name as the keyboard driver gives it: "A", "1", "F1", "Del", "Sys Req"
// (print screen); the keypad digits are named like the main-keyboard digits. "" when the
// code has no name here.
QString KeyName(quint16 code);

// The entries of the key list, in the order it shows them.
const QStringList& KeyListEntries();

// The list entry naming the key: KeyName, with print screen shown as "PrintScreen".
QString KeyListText(quint16 code);

// The key code of a list entry: the first code from 0x08 upward whose name equals the
// text ignoring case, so a digit gives the main-keyboard code. 0 for no entry or no match.
quint16 KeyCodeOfListText(const QString& text);

// The index of the entry naming the shortcut's key, ignoring case; -1 when none does.
int KeyListIndex(const QStringList& entries, quint16 shortcut);

// The shortcut the controls show: the entry's key code with the modifier bits.
quint16 ComposeHotKey(const QString& text, bool shift, bool ctrl, bool alt);

}  // namespace pictaro::hotkey
