/*
 * Turns the build's dotted version into four numbers and prints them through a printf-style
 * format.
 */
#include "lib/Version.h"

#include <QStringList>

bool ParseVersion(const QString& Text, int (&Parts)[4]) {
  const QStringList fields = Text.split(QLatin1Char('.'));
  if (fields.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    const int value = fields[i].toInt(&ok);
    // Each field must lie in 0..65535, so "3.4.0.70000" fails; Parts may already be partly written
    // when false is returned.
    if (!ok || value < 0 || value > 0xFFFF) return false;
    Parts[i] = value;
  }
  return true;
}

QString GetAppVersion(const QString& Format) {
  int parts[4] = {};
#ifdef PICTARO_VERSION
  if (ParseVersion(QStringLiteral(PICTARO_VERSION), parts))
    return QString::asprintf(Format.toUtf8().constData(), parts[0], parts[1], parts[2], parts[3]);
#endif
  return QStringLiteral("0.0.0.0");
}
