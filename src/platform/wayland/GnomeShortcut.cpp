/*
 * Keeps one custom keybinding in GNOME's media-keys settings by running gsettings for each read
 * and write. The entry's name, command and binding keys live at one relocatable path, and that
 * path is added to or taken out of the schema's custom-keybindings list. setGnomeShortcut writes
 * the entry's keys before it lists the path; removeGnomeShortcut takes the path out of the list
 * before it resets them. Failures of gsettings come up as std::runtime_error, and the yes-or-no
 * checks catch them and answer no.
 */
#include "platform/wayland/GnomeShortcut.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "platform/ShortcutKeys.h"

namespace pictaro::platform {

namespace {

const QString kSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kPath =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/pictaro/");
// The relocatable schema's "schema:path" form, which addresses the keys of this one entry.
const QString kEntry = kSchema + QStringLiteral(".custom-keybinding:") + kPath;

// gsettings' answer; throws when it fails.
QString gsettings(const QStringList& Arguments) {
  QProcess process;
  process.start(QStringLiteral("gsettings"), Arguments);
  // A gsettings that hangs past 10 s, crashes or exits non-zero all throw.
  if (!process.waitForFinished(10'000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    // Only needed after the wait timed out: the process is stopped and reaped before its error
    // text is read.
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
  // Backslashes are doubled before quotes are escaped, so the backslash put before a quote is not
  // doubled again: it's becomes 'it\'s'.
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

}  // namespace

bool gnomeShortcutsOffered() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  // XDG_CURRENT_DESKTOP may name several desktops joined by colons, as "ubuntu:GNOME".
  if (!desktop || !QString::fromLocal8Bit(desktop)
                       .split(QLatin1Char(':'))
                       .contains(QStringLiteral("GNOME"), Qt::CaseInsensitive))
    return false;
  try {
    // Only whether the get succeeds matters: the schema is installed. Its answer is not used.
    gsettings({QStringLiteral("get"), kSchema, QStringLiteral("custom-keybindings")});
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

QString withShortcutPath(const QString& List, const QString& Path, bool Present) {
  QStringList paths;
  // One single-quoted GVariant string with backslash escapes; the captured text is unescaped
  // below. For "['/a/', '/x/']" with Path '/x/', Present false gives "['/a/']" and Present true
  // gives "['/a/', '/x/']".
  static const QRegularExpression item(QStringLiteral("'((?:[^'\\\\]|\\\\.)*)'"));
  for (auto it = item.globalMatch(List); it.hasNext();) {
    static const QRegularExpression escape(QStringLiteral("\\\\(.)"));
    const QString path = it.next().captured(1).replace(escape, QStringLiteral("\\1"));
    if (path != Path) paths << path;
  }
  // Path was dropped from the list above, so it appears once, at the end.
  if (Present) paths << Path;
  // An empty list is written as a typed empty array.
  if (paths.isEmpty()) return QStringLiteral("@as []");
  for (QString& path : paths) path = quoted(path);
  return QLatin1Char('[') + paths.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void setGnomeShortcut(const QString& Accelerator, const QString& Command) {
  gsettings(
      {QStringLiteral("set"), kEntry, QStringLiteral("name"), quoted(QStringLiteral("Pictaro"))});
  gsettings({QStringLiteral("set"), kEntry, QStringLiteral("command"), quoted(Command)});
  gsettings({QStringLiteral("set"), kEntry, QStringLiteral("binding"), quoted(Accelerator)});
  // The list is read just before it is written, so paths added by others stay in it.
  const QString list =
      gsettings({QStringLiteral("get"), kSchema, QStringLiteral("custom-keybindings")});
  gsettings({QStringLiteral("set"), kSchema, QStringLiteral("custom-keybindings"),
             withShortcutPath(list, kPath, true)});
}

void removeGnomeShortcut() {
  const QString list =
      gsettings({QStringLiteral("get"), kSchema, QStringLiteral("custom-keybindings")});
  gsettings({QStringLiteral("set"), kSchema, QStringLiteral("custom-keybindings"),
             withShortcutPath(list, kPath, false)});
  // The entry's keys are reset only after its path has left the list.
  for (const char* key : {"name", "command", "binding"})
    gsettings({QStringLiteral("reset"), kEntry, QString::fromLatin1(key)});
}

bool hasGnomeShortcut() {
  try {
    const QString list =
        gsettings({QStringLiteral("get"), kSchema, QStringLiteral("custom-keybindings")});
    // Looks for the path in its quoted form within the raw GVariant text.
    return list.contains(quoted(kPath));
  } catch (const std::runtime_error&) {
    return false;
  }
}

QString normalAccelerator(const QString& Accelerator) {
  static const QRegularExpression modifier(QStringLiteral("^<([^>]*)>"));
  static const struct {
    const char* name;
    unsigned bit;
  } aliases[] = {{"shift", 1}, {"control", 2}, {"ctrl", 2},  {"primary", 2},
                 {"alt", 4},   {"mod1", 4},    {"super", 8}, {"mod4", 8}};
  unsigned bits = 0;
  QString rest = Accelerator.trimmed();
  // Strips one leading <...> modifier per round. "<Primary><shift>Print" gives bits 2|1 and rest
  // "Print", so the result is "<Shift><Control>print".
  for (auto match = modifier.match(rest); match.hasMatch(); match = modifier.match(rest)) {
    const QString name = match.captured(1).toLower();
    bool known = false;
    for (const auto& alias : aliases)
      if (name == QLatin1String(alias.name)) {
        bits |= alias.bit;
        known = true;
      }
    // A modifier we do not press (<Hyper>, <Meta>) makes another accelerator.
    if (!known) return Accelerator.trimmed().toLower();
    rest = rest.mid(match.capturedLength());
  }
  // Modifiers alone, or nothing, name no key and give empty, which the callers never take as a
  // match.
  if (rest.isEmpty()) return {};
  QString normal;
  for (const auto& [bit, name] : {std::pair{1u, "<Shift>"}, std::pair{2u, "<Control>"},
                                  std::pair{4u, "<Alt>"}, std::pair{8u, "<Super>"}})
    if (bits & bit) normal += QLatin1String(name);
  return normal + rest.toLower();
}

QStringList stringsIn(const QString& Value) {
  QStringList strings;
  static const QRegularExpression item(QStringLiteral("'((?:[^'\\\\]|\\\\.)*)'"));
  static const QRegularExpression escape(QStringLiteral("\\\\(.)"));
  for (auto it = item.globalMatch(Value); it.hasNext();)
    strings << it.next().captured(1).replace(escape, QStringLiteral("\\1"));
  return strings;
}

QString gnomeShortcutOwner(const QString& Accelerator) {
  const QString wanted = normalAccelerator(Accelerator);
  // An accelerator with no key is owned by nothing.
  if (wanted.isEmpty()) return {};
  // The shell's, the window manager's and the media keys' own bindings.
  for (const char* schema : {"org.gnome.shell.keybindings", "org.gnome.desktop.wm.keybindings",
                             "org.gnome.mutter.keybindings", "org.gnome.mutter.wayland.keybindings",
                             "org.gnome.settings-daemon.plugins.media-keys"}) {
    QString listing;
    try {
      listing = gsettings({QStringLiteral("list-recursively"), QString::fromLatin1(schema)});
    } catch (const std::runtime_error&) {
      continue;  // a desktop without this part
    }
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
      // Each line of list-recursively is "schema key value". The value may hold spaces, so
      // everything from the third part on is joined again before its strings are read.
      const QStringList parts = line.split(QLatin1Char(' '));
      if (parts.size() < 3) continue;
      for (const QString& value : stringsIn(parts.mid(2).join(QLatin1Char(' '))))
        if (normalAccelerator(value) == wanted) return parts[0] + QLatin1Char(' ') + parts[1];
    }
  }
  // The user's other custom keybindings.
  const QString list =
      gsettings({QStringLiteral("get"), kSchema, QStringLiteral("custom-keybindings")});
  for (const QString& path : stringsIn(list)) {
    // The program's own entry is not another owner.
    if (path == kPath) continue;
    const QString entry = kSchema + QStringLiteral(".custom-keybinding:") + path;
    try {
      const QStringList binding =
          stringsIn(gsettings({QStringLiteral("get"), entry, QStringLiteral("binding")}));
      // Only the first string of the binding is compared.
      if (!binding.isEmpty() && normalAccelerator(binding.first()) == wanted)
        return stringsIn(gsettings({QStringLiteral("get"), entry, QStringLiteral("name")}))
            .value(0, path);
    } catch (const std::runtime_error&) {
      continue;
    }
  }
  return {};
}

QString gnomeAccelerator(std::uint16_t VirtualKey, unsigned Modifiers) {
  // Only Shift, Control and Alt spellings are passed, in the order GNOME's form writes them.
  return spelledKey(VirtualKey, Modifiers,
                    {{ModShift, "<Shift>"}, {ModControl, "<Control>"}, {ModAlt, "<Alt>"}});
}

}  // namespace pictaro::platform
