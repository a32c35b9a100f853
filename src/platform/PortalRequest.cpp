/*
 * Waits for a portal's Response signal on one or more request object paths. listen subscribes and
 * remembers each path so that the destructor can unsubscribe it, and wait runs a local event loop
 * until response or the timeout quits it.
 */
#include "platform/PortalRequest.h"

#include <QEventLoop>
#include <QTimer>

namespace pictaro::platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
}  // namespace

PortalRequest::~PortalRequest() {
  if (!FBus) return;
  for (const QString& path : FPaths)
    FBus->disconnect(kService, path, kRequest, QStringLiteral("Response"), this,
                     SLOT(response(uint, QVariantMap)));
}

void PortalRequest::listen(QDBusConnection& Bus, const QString& Path) {
  FBus = &Bus;
  if (Bus.connect(kService, Path, kRequest, QStringLiteral("Response"), this,
                  SLOT(response(uint, QVariantMap))))
    FPaths.append(Path);
}

std::optional<PortalRequest::Answer> PortalRequest::wait(int Milliseconds) {
  // An answer that came before wait returns at once.
  if (FAnswer) return FAnswer;
  QEventLoop loop;
  QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
  FLoop = &loop;
  loop.exec();
  FLoop = nullptr;
  return FAnswer;
}

void PortalRequest::response(uint Code, const QVariantMap& Results) {
  // Only the first Response counts, whichever path sent it.
  if (FAnswer) return;
  FAnswer = Answer{Code, Results};
  if (FLoop) FLoop->quit();
}

}  // namespace pictaro::platform
