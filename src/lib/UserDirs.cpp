/*
 * Finds one XDG_<Name>_DIR entry in user-dirs configuration text; UserDir reads that text from the
 * file under the configuration home, falls back to ~/Desktop for DESKTOP, and returns the home
 * folder when no named folder exists as a directory.
 */
#include "lib/UserDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "base/Folders.h"

std::optional<QString> NamedUserDir(const QString& ConfigText, const QString& Name,
                                    const QString& Home) {
  const QString key = QStringLiteral("XDG_") + Name + QStringLiteral("_DIR");
  std::optional<QString> result;
  // Every line is checked and each accepted one overwrites result, so the last match wins;
  // commented lines, unquoted values and paths neither absolute nor under $HOME are skipped.
  for (const QString& rawLine : ConfigText.split(QLatin1Char('\n'))) {
    const QString line = rawLine.trimmed();
    if (line.startsWith(QLatin1Char('#')) || !line.startsWith(key + QLatin1Char('='))) continue;
    QString value = line.mid(key.size() + 1);
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) ||
        !value.endsWith(QLatin1Char('"')))
      continue;
    // Only \" is unescaped; e.g. "$HOME/Pictures/" with Home /home/a becomes /home/a/Pictures once
    // trailing slashes are chopped, while "/" stays as it is.
    value = value.mid(1, value.size() - 2);
    value.replace(QLatin1String("\\\""), QLatin1String("\""));
    // The format allows only a path relative to $HOME or an absolute path.
    if (value.startsWith(QLatin1String("$HOME")))
      value = Home + value.mid(5);
    else if (!value.startsWith(QLatin1Char('/')))
      continue;
    while (value.size() > 1 && value.endsWith(QLatin1Char('/'))) value.chop(1);
    result = value;
  }
  return result;
}

QString UserDirFromConfig(const QString& ConfigText, const QString& Name, const QString& Home) {
  return NamedUserDir(ConfigText, Name, Home).value_or(Home);
}

QString UserDir(const QString& Name) {
  const QString home = QFile::decodeName(pictaro::platform::homeFolder().c_str());
  QFile file(QFile::decodeName(pictaro::platform::configHome().c_str()) +
             QStringLiteral("/user-dirs.dirs"));
  std::optional<QString> dir;
  if (file.open(QIODevice::ReadOnly))
    dir = NamedUserDir(QString::fromUtf8(file.readAll()), Name, home);
  // xdg-user-dir's own answer for a desktop that no file names (no xdg-user-dirs at all,
  // or a file written before the desktop was added).
  if (!dir && Name == QLatin1String("DESKTOP")) dir = home + QStringLiteral("/Desktop");
  return dir && QFileInfo(*dir).isDir() ? *dir : home;
}
