#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>

class QDBusPendingCall;
class QDBusPendingCallWatcher;

namespace pictaro::platform {

// One notification as the desktop's notification service shows it.
struct Notification {
  QString AppName;
  QString Icon;     // an icon name
  QString Summary;  // one line of plain text
  QString Body;     // plain text, escaped here for a service that reads markup
  QString Image;    // a local image file shown beside the text; empty for none
  // The label of the notification's click; empty when a click does nothing.
  QString ActionLabel;
};

// A client of the desktop's notification service: org.freedesktop.Notifications on the
// session bus. Every call is asynchronous, so a missing, slow or broken service never
// holds the program up; it says so through the failure callback instead, for the caller
// to tell the user another way. Each notification replaces the one shown before it while
// that one is still up, so a run of captures leaves one on the screen.
class NotificationService : public QObject {
  Q_OBJECT
 public:
  explicit NotificationService(QObject* parent = nullptr);
  ~NotificationService() override;
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  // Shows N. OnClick runs when the user clicks it (its default action), OnFailed when no
  // service takes it. Neither runs after this object is gone.
  void Show(const Notification& N, std::function<void()> OnClick, std::function<void()> OnFailed);

 private Q_SLOTS:
  void ActionInvoked(uint Id, const QString& Action);
  void NotificationClosed(uint Id, uint Reason);

 private:
  void Send(const Notification& N, std::function<void()> OnClick, std::function<void()> OnFailed);
  QDBusPendingCallWatcher* Watch(const QDBusPendingCall& Call);

  bool FSubscribed = false;
  // What the service can do, once it has said so: whether it reads markup in the body.
  bool FCapabilitiesKnown = false;
  bool FMarkup = false;
  // The notification on the screen, to be replaced by the next one; 0 for none.
  uint FShown = 0;
  // The clicks of the notifications that are up, by the service's id.
  std::map<uint, std::function<void()>> FClicks;
};

}  // namespace pictaro::platform
