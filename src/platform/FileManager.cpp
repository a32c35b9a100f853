#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QUrl>
#include <utility>

namespace pictaro::platform {

void ShowInFileManager(const QString& Path, QObject* Context, std::function<void()> OnFailed) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // No startup id: the file manager raises its window as it sees fit.
  call << QStringList{QUrl::fromLocalFile(Path).toString()} << QString();
  // A file manager the bus starts on demand may take a few seconds to come up.
  constexpr int kReplyMilliseconds = 10000;
  auto* watcher = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(call, kReplyMilliseconds), Context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, Context,
                   [OnFailed = std::move(OnFailed)](QDBusPendingCallWatcher* Watcher) {
                     Watcher->deleteLater();
                     if (Watcher->isError() && OnFailed) OnFailed();
                   });
}

}  // namespace pictaro::platform
