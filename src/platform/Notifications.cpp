#include "platform/Notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QUrl>
#include <QVariantMap>
#include <utility>

namespace pictaro::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// A service that has not answered by then is taken for missing: a later word from it
// would come too late to tell the user anything.
constexpr int kReplyMilliseconds = 5000;
// Services that never say a notification closed must not make the table grow.
constexpr std::size_t kMostClicks = 32;

// A service that reads markup in the body would take "<" or "&" in a path for markup.
QString escapeMarkup(QString Text) {
  return Text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
      .replace(QLatin1Char('<'), QLatin1String("&lt;"))
      .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

}  // namespace

NotificationService::NotificationService(QObject* parent) : QObject(parent) {}

NotificationService::~NotificationService() {
  if (!FSubscribed) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(ActionInvoked(uint, QString)));
  bus.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(NotificationClosed(uint, uint)));
}

QDBusPendingCallWatcher* NotificationService::Watch(const QDBusPendingCall& Call) {
  // Owned by this object: a reply after it is gone finds no one to call.
  auto* watcher = new QDBusPendingCallWatcher(Call, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
          &QDBusPendingCallWatcher::deleteLater);
  return watcher;
}

void NotificationService::Show(const Notification& N, std::function<void()> OnClick,
                               std::function<void()> OnFailed) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected() && !FSubscribed) {
    // Clicks are told to every client as signals; the ids tell ours apart.
    const bool invoked = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"),
                                     this, SLOT(ActionInvoked(uint, QString)));
    const bool closed =
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(NotificationClosed(uint, uint)));
    FSubscribed = invoked || closed;
  }
  if (FCapabilitiesKnown) {
    Send(N, std::move(OnClick), std::move(OnFailed));
    return;
  }
  // The first notification learns what the service can do, and whether there is one.
  const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                          QStringLiteral("GetCapabilities"));
  connect(Watch(bus.asyncCall(ask, kReplyMilliseconds)), &QDBusPendingCallWatcher::finished, this,
          [this, N, OnClick = std::move(OnClick),
           OnFailed = std::move(OnFailed)](QDBusPendingCallWatcher* Watcher) {
            const QDBusPendingReply<QStringList> reply = *Watcher;
            if (reply.isError()) {
              if (OnFailed) OnFailed();
              return;
            }
            FCapabilitiesKnown = true;
            FMarkup = reply.value().contains(QStringLiteral("body-markup"));
            Send(N, OnClick, OnFailed);
          });
}

void NotificationService::Send(const Notification& N, std::function<void()> OnClick,
                               std::function<void()> OnFailed) {
  QStringList actions;
  if (!N.ActionLabel.isEmpty()) actions << kDefaultAction << N.ActionLabel;
  QVariantMap hints;
  if (!QGuiApplication::desktopFileName().isEmpty())
    hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
  if (!N.Image.isEmpty())
    hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(N.Image).toString());
  QDBusMessage notify =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // The service's own default for how long it stays: -1.
  notify << N.AppName << FShown << N.Icon << N.Summary << (FMarkup ? escapeMarkup(N.Body) : N.Body)
         << actions << hints << -1;
  connect(Watch(QDBusConnection::sessionBus().asyncCall(notify, kReplyMilliseconds)),
          &QDBusPendingCallWatcher::finished, this,
          [this, OnClick = std::move(OnClick),
           OnFailed = std::move(OnFailed)](QDBusPendingCallWatcher* Watcher) {
            const QDBusPendingReply<uint> reply = *Watcher;
            if (reply.isError()) {
              // The service went away or refuses: ask it again next time.
              FCapabilitiesKnown = false;
              FShown = 0;
              if (OnFailed) OnFailed();
              return;
            }
            const uint id = reply.value();
            FShown = id;
            FClicks.erase(id);
            if (OnClick) FClicks.emplace(id, OnClick);
            // Ids grow: the first entries are the oldest.
            while (FClicks.size() > kMostClicks) FClicks.erase(FClicks.begin());
          });
}

void NotificationService::ActionInvoked(uint Id, const QString& Action) {
  if (Action != kDefaultAction) return;
  const auto found = FClicks.find(Id);
  if (found == FClicks.end()) return;
  // A copy: the click may show another notification, which changes the table.
  const std::function<void()> click = found->second;
  click();
}

void NotificationService::NotificationClosed(uint Id, uint /*Reason*/) {
  FClicks.erase(Id);
  if (FShown == Id) FShown = 0;
}

}  // namespace pictaro::platform
