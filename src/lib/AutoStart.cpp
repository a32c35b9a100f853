#include "lib/AutoStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include "base/Folders.h"
#include "lib/Config.h"

namespace {

QString executablePath() {
  QString path = QCoreApplication::applicationFilePath();
  if (path.isEmpty()) path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  return path;
}

}  // namespace

QString AutoStartFile(const QString& Name) {
  return QFile::decodeName(pictaro::platform::configHome().c_str()) +
         QStringLiteral("/autostart/") + Name + QStringLiteral(".desktop");
}

QString AutoStartCommand(const QString& Executable) {
  // Inside a quoted argument, " ` $ and \ take a backslash; the Exec value is itself a
  // string value, where a backslash is written twice, and % is written twice because
  // it starts a field code.
  QString quoted;
  for (const QChar c : Executable) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
      quoted += QLatin1String("\\\\") + c;
    else if (c == QLatin1Char('\\'))
      quoted += QLatin1String("\\\\\\\\");
    else if (c == QLatin1Char('%'))
      quoted += QLatin1String("%%");
    else
      quoted += c;
  }
  return QLatin1Char('"') + quoted + QLatin1String("\" /start");
}

bool IsAutoStart(const QString& Name) {
  QFile file(AutoStartFile(Name));
  if (!file.open(QIODevice::ReadOnly)) return false;
  QTextStream in(&file);
  while (!in.atEnd()) {
    if (in.readLine().trimmed() == QLatin1String("Hidden=true")) return false;
  }
  file.close();
  try {
    SetAutoStart(Name, true);
  } catch (const EConfigError&) {
    // The entry is there; only its program path could not be brought up to date.
  }
  return true;
}

void SetAutoStart(const QString& Name, bool Enable) {
  const QString path = AutoStartFile(Name);
  if (!Enable) {
    QFile::remove(path);
    return;
  }
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=%1\n"
                              "Exec=%2\n"
                              "Icon=pictaro\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(Name, AutoStartCommand(executablePath()));
    file.write(entry.toUtf8());
    if (file.commit()) return;
  }
  throw EConfigError(QStringLiteral("Failed to set data for '%1'").arg(Name).toStdString());
}
