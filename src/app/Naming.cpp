#include "app/Naming.h"

#include <sys/stat.h>

#include <QFile>
#include <limits>
#include <memory>
#include <stdexcept>

#include "base/Posix.h"

namespace {

// Whether a name is taken: by any entry but a folder. A symbolic link takes its name
// whatever it points to, also when it points nowhere: a file written there would land
// wherever it points.
bool isFile(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

QString sequentialName(std::int64_t number, const QString& ext) {
  return QStringLiteral("P-%1.%2").arg(number, 3, 10, QLatin1Char('0')).arg(ext);
}

}  // namespace

QString JoinPath(const QString& Folder, const QString& Name) {
  if (Folder.contains(QChar(0)) || Name.contains(QChar(0)))
    throw std::invalid_argument("Illegal characters in path.");
  if (Folder.isEmpty()) return Name;
  return Folder.endsWith(QLatin1Char('/')) ? Folder + Name : Folder + QLatin1Char('/') + Name;
}

std::int64_t NumberOfName(const QString& Name) {
  const qsizetype dot = Name.indexOf(QLatin1Char('.'), 2);
  const QString text = dot < 0 ? QString() : Name.mid(2, dot - 2);
  bool ok = false;
  const int number = text.toInt(&ok, 10);
  return ok ? number : -1;
}

std::int64_t FindLastNumber(const QString& Folder) {
  std::int64_t max = 0;
  const QByteArray folder = QFile::encodeName(Folder.isEmpty() ? QStringLiteral(".") : Folder);
  const pictaro::platform::UniqueDir dir(::opendir(folder.constData()));
  if (!dir) return 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const QString name = QFile::decodeName(entry->d_name);
    if (!name.startsWith(QLatin1String("P-"))) continue;
    struct stat st {};
    const QByteArray path = folder + '/' + entry->d_name;
    // A folder counts only when it carries more than the folder attribute; the nearest
    // thing here is a folder its owner may not write to.
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR))
      continue;
    max = std::max(max, NumberOfName(name));
  }
  return max;
}

QString NewFilenameIn(const QString& Folder, TNaming Mode, const QString& Ext,
                      const QDateTime& Now) {
  if (Mode == TNaming::DateTime) {
    const QString stem = QStringLiteral("P-") + Now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = JoinPath(Folder, stem + QLatin1Char('.') + Ext);
    // Two captures within one second must not share a name: the later one gets a
    // suffix. The suffix keeps the name from reading as a sequential number.
    for (int n = 2; isFile(path); ++n)
      path = JoinPath(Folder, stem + QStringLiteral("-%1.").arg(n) + Ext);
    return path;
  }
  // 64 bits: the number after the largest 32-bit one still has a name of its own.
  std::int64_t number = Mode == TNaming::Sequential1 ? FindLastNumber(Folder) : 0;
  QString path;
  do {
    path = JoinPath(Folder, sequentialName(++number, Ext));
  } while (isFile(path));
  return path;
}
