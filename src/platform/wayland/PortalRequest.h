#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class QEventLoop;

// One portal request's answer: the Response signal on the request's object, waited for
// in a local event loop (the window keeps painting meanwhile). The desktop's portals
// (WaylandDesktop.cpp, ScreenCast.cpp) use it.
namespace pictaro::platform {

// Where the desktop portal serves each of its interfaces on the session bus.
inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Asks the desktop portal's Interface for Method, called with Arguments and then Options
// (a handle_token of ours added), and waits for the answer, the desktop's question to its
// user included: the results of a yes. Throws DesktopRefused for its user's no (the
// portal's code 1), DesktopFailed when the desktop ended the request otherwise (code 2),
// std::runtime_error when there is no portal or no answer. What names the request in
// messages.
QVariantMap askPortal(const QString& Interface, const QString& Method,
                      const QVariantList& Arguments, QVariantMap Options, const char* What);

class PortalRequest : public QObject {
  Q_OBJECT
 public:
  struct Answer {
    unsigned code = 2;  // 0 yes, 1 cancelled by the user, 2 ended otherwise
    QVariantMap results;
  };

  ~PortalRequest() override;
  // Listens for the answer on the request object at Path (more than one path may be
  // listened on).
  void listen(QDBusConnection& Bus, const QString& Path);
  // The answer, or nullopt when none came within Milliseconds.
  std::optional<Answer> wait(int Milliseconds);

 private Q_SLOTS:
  void response(uint Code, const QVariantMap& Results);

 private:
  std::optional<Answer> FAnswer;
  QList<QString> FPaths;
  QDBusConnection* FBus = nullptr;
  QEventLoop* FLoop = nullptr;
};

}  // namespace pictaro::platform
