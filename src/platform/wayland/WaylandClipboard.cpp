#include "platform/wayland/WaylandClipboard.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <stdexcept>

namespace pictaro::platform {

bool clipboardThroughWlCopy() {
  return qGuiApp && QGuiApplication::platformName() == QLatin1String("wayland") &&
         !QStandardPaths::findExecutable(QStringLiteral("wl-copy")).isEmpty();
}

void wlCopy(const QByteArray& Data, const QString& MimeType) {
  QStringList arguments;
  if (!MimeType.isEmpty()) arguments << QStringLiteral("--type") << MimeType;
  QProcess process;
  // The part that stays to serve the data must not hold our output open.
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start(QStringLiteral("wl-copy"), arguments);
  bool written = process.waitForStarted(5000);
  for (qint64 done = 0; written && done < Data.size();) {
    const qint64 n = process.write(Data.constData() + done, Data.size() - done);
    written = n > 0 && process.waitForBytesWritten(10'000);
    done += n;
  }
  process.closeWriteChannel();
  // wl-copy ends once the data is read and offered; a copy of it stays to serve it.
  const bool ended = process.waitForFinished(10'000);
  if (!written || !ended || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    process.kill();
    process.waitForFinished(1000);
    const QString reason = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    throw std::runtime_error("The clipboard could not be written (wl-copy" +
                             (reason.isEmpty() ? std::string() : ": " + reason.toStdString()) +
                             ")");
  }
}

}  // namespace pictaro::platform
