#include "lib/Translate.h"

#include <QFile>
#include <QRegularExpression>
#include <cstdlib>

namespace {

// The system's default locale, as Debian (/etc/default/locale) and systemd
// (/etc/locale.conf) record it.
QString systemLocale() {
  for (const char* path : {"/etc/locale.conf", "/etc/default/locale"}) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) continue;
    static const QRegularExpression line(QStringLiteral("^\\s*LANG\\s*=\\s*\"?([^\"\\s]*)"),
                                         QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromUtf8(file.readAll()));
    if (match.hasMatch()) return match.captured(1);
  }
  return {};
}

}  // namespace

QString LanguageOfLocale(std::string_view locale) {
  std::size_t end = 0;
  while (end < locale.size() && locale[end] >= 'a' && locale[end] <= 'z') ++end;
  // A language name is two or three lower-case letters, ended by the territory, the
  // code set, the modifier or the end of the name.
  if (end < 2 || end > 3) return {};
  if (end < locale.size() && locale[end] != '_' && locale[end] != '.' && locale[end] != '@')
    return {};
  return QString::fromLatin1(locale.data(), static_cast<qsizetype>(end));
}

QString GetUserLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // POSIX: an empty variable counts as unset, and the first one set decides.
    if (value && *value) {
      const QString language = LanguageOfLocale(value);
      return language.isEmpty() ? QStringLiteral("en") : language;
    }
  }
  const QString language = LanguageOfLocale(systemLocale().toStdString());
  return language.isEmpty() ? QStringLiteral("en") : language;
}
