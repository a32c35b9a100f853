/*
 * Registers, removes and checks one custom GNOME keyboard shortcut by running the gsettings
 * command-line tool. gnomeAccelerator turns a key code and modifier flags into the accelerator
 * text the binding needs. withShortcutPath rewrites the printed custom-keybindings list so it
 * holds this program's entry path once, or not at all. The set and remove paths let gsettings
 * failures escape as std::runtime_error. gnomeShortcutsOffered and hasGnomeShortcut catch those
 * failures and answer false.
 */
#include "platform/DesktopShortcut.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <cstdlib>
#include <stdexcept>

#include "platform/GlobalKey.h"
#include "platform/Xcb.h"

namespace pictaro::platform {

namespace {

const QString kSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kPath =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/pictaro/");
// gsettings takes a relocatable schema as SCHEMA:PATH, so the name, command and binding keys set
// through kEntry are stored under kPath.
const QString kEntry = kSchema + QStringLiteral(".custom-keybinding:") + kPath;

// gsettings' answer; throws when it fails.
QString gsettings(const QStringList& Arguments) {
  QProcess process;
  process.start(QStringLiteral("gsettings"), Arguments);
  if (!process.waitForFinished(10'000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    process.kill();
    process.waitForFinished(1000);
    const QString reason = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    throw std::runtime_error("The desktop's keyboard settings cannot be changed" +
                             (reason.isEmpty() ? std::string() : ": " + reason.toStdString()));
  }
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A string in GVariant text form.
QString quoted(const QString& Text) {
  QString escaped = Text;
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

}  // namespace

bool programGrabsKeys() { return xcbConnection() != nullptr; }

// The desktop check splits XDG_CURRENT_DESKTOP on colons, so "ubuntu:GNOME" passes. The schema is
// then probed with a read, and any gsettings failure counts as not offered.
bool gnomeShortcutsOffered() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (!desktop || !QString::fromLocal8Bit(desktop)
                       .split(QLatin1Char(':'))
                       .contains(QStringLiteral("GNOME"), Qt::CaseInsensitive))
    return false;
  try {
    gsettings({QStringLiteral("get"), kSchema, QStringLiteral("custom-keybindings")});
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// Reads each single-quoted item from gsettings' printed list and undoes its escapes. It drops
// every copy of Path, then appends Path once when Present. With Path '/p/', "['/a/', '/p/']"
// becomes "['/a/']". An empty result is written as "@as []" because a bare [] carries no element
// type in GVariant text.
QString withShortcutPath(const QString& List, const QString& Path, bool Present) {
  QStringList paths;
  static const QRegularExpression item(QStringLiteral("'((?:[^'\\\\]|\\\\.)*)'"));
  for (auto it = item.globalMatch(List); it.hasNext();) {
    static const QRegularExpression escape(QStringLiteral("\\\\(.)"));
    const QString path = it.next().captured(1).replace(escape, QStringLiteral("\\1"));
    if (path != Path) paths << path;
  }
  if (Present) paths << Path;
  if (paths.isEmpty()) return QStringLiteral("@as []");
  for (QString& path : paths) path = quoted(path);
  return QLatin1Char('[') + paths.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The entry's three keys are written before its path joins the list. A failure partway therefore
// throws with the list still unchanged.
void setGnomeShortcut(const QString& Accelerator, const QString& Command) {
  gsettings(
      {QStringLiteral("set"), kEntry, QStringLiteral("name"), quoted(QStringLiteral("Pictaro"))});
  gsettings({QStringLiteral("set"), kEntry, QStringLiteral("command"), quoted(Command)});
  gsettings({QStringLiteral("set"), kEntry, QStringLiteral("binding"), quoted(Accelerator)});
  const QString list =
      gsettings({QStringLiteral("get"), kSchema, QStringLiteral("custom-keybindings")});
  gsettings({QStringLiteral("set"), kSchema, QStringLiteral("custom-keybindings"),
             withShortcutPath(list, kPath, true)});
}

// Runs in the reverse order of setGnomeShortcut: the path leaves the list before the entry's keys
// are reset.
void removeGnomeShortcut() {
  const QString list =
      gsettings({QStringLiteral("get"), kSchema, QStringLiteral("custom-keybindings")});
  gsettings({QStringLiteral("set"), kSchema, QStringLiteral("custom-keybindings"),
             withShortcutPath(list, kPath, false)});
  for (const char* key : {"name", "command", "binding"})
    gsettings({QStringLiteral("reset"), kEntry, QString::fromLatin1(key)});
}

bool hasGnomeShortcut() {
  try {
    const QString list =
        gsettings({QStringLiteral("get"), kSchema, QStringLiteral("custom-keybindings")});
    // Looks for the exact quoted path text in the list as printed.
    return list.contains(quoted(kPath));
  } catch (const std::runtime_error&) {
    return false;
  }
}

// Returns an empty string for any key outside the mapped ranges. 0x72 gives "F3" (0x72 - 0x70 +
// 1), 0x63 gives "KP_3", and letters are lowercased. Modifiers are always written in the order
// Shift, Control, Alt, so Shift|Control with 0x41 gives "<Shift><Control>a".
QString gnomeAccelerator(std::uint16_t VirtualKey, unsigned Modifiers) {
  QString key;
  if (VirtualKey == 0x2C)
    key = QStringLiteral("Print");
  else if (VirtualKey == 0x2E)
    key = QStringLiteral("Delete");
  else if ((VirtualKey >= 0x41 && VirtualKey <= 0x5A) || (VirtualKey >= 0x30 && VirtualKey <= 0x39))
    key = QChar(VirtualKey).toLower();
  else if (VirtualKey >= 0x70 && VirtualKey <= 0x7B)
    key = QStringLiteral("F%1").arg(VirtualKey - 0x70 + 1);
  else if (VirtualKey >= 0x60 && VirtualKey <= 0x69)
    key = QStringLiteral("KP_%1").arg(VirtualKey - 0x60);
  if (key.isEmpty()) return {};
  QString accelerator;
  if (Modifiers & ModShift) accelerator += QStringLiteral("<Shift>");
  if (Modifiers & ModControl) accelerator += QStringLiteral("<Control>");
  if (Modifiers & ModAlt) accelerator += QStringLiteral("<Alt>");
  return accelerator + key;
}

}  // namespace pictaro::platform
