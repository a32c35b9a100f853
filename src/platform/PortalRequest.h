#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

class QEventLoop;

// One portal request's answer: the Response signal on the request's object, waited for
// in a local event loop (the window keeps painting meanwhile). Only Portal.cpp uses it.
namespace pictaro::platform {

class PortalRequest : public QObject {
  Q_OBJECT
 public:
  struct Answer {
    unsigned code = 2;  // 0 yes, 1 cancelled by the user, 2 refused otherwise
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
