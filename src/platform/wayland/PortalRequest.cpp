/*
 * Sends one desktop portal call on the session bus and waits for its answer, which comes later as
 * a Response signal on a request object. askPortal builds that object's path, has a PortalRequest
 * listen on it before the call, then waits. PortalRequest keeps only the first answer and quits
 * its local event loop when that answer arrives.
 */
#include "platform/wayland/PortalRequest.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <stdexcept>
#include <string>

#include "platform/Desktop.h"

namespace pictaro::platform {

namespace {
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// How long the desktop may take to answer, its question to the user included.
constexpr int kAnswerMilliseconds = 120'000;
}  // namespace

QVariantMap askPortal(const QString& Interface, const QString& Method,
                      const QVariantList& Arguments, QVariantMap Options, const char* What) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    throw std::runtime_error(std::string("There is no D-Bus session bus to ask the desktop for ") +
                             What);
  // The request's object path follows from our bus name and a token of ours; the answer
  // is listened for before the request is made, so that a quick one is not missed.
  static std::atomic<unsigned> counter = 0;
  // For process 4321 and the first request, the token is "pictaro4321_1". The counter keeps later
  // requests of the same process apart.
  const QString token =
      QStringLiteral("pictaro%1_%2").arg(::getpid()).arg(counter.fetch_add(1) + 1);
  // A unique name such as ":1.42" loses its colon and has its dots replaced, giving "1_42".
  QString sender = bus.baseService().mid(1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString path =
      QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
  PortalRequest request;
  request.listen(bus, path);
  Options.insert(QStringLiteral("handle_token"), token);

  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, Interface, Method);
  for (const QVariant& argument : Arguments) call << argument;
  call << Options;
  // This waits only for the method's reply, which names the request object. The user's answer
  // comes later, through wait.
  const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerMilliseconds);
  if (reply.type() == QDBusMessage::ErrorMessage)
    throw std::runtime_error(std::string("The desktop offers no ") + What + " (" +
                             reply.errorMessage().toStdString() + ")");
  // Older portals choose the path themselves.
  const auto handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
  // Both paths stay subscribed. Whichever Response arrives first is the one kept.
  if (!handle.isEmpty() && handle != path) request.listen(bus, handle);

  const auto answer = request.wait(kAnswerMilliseconds);
  if (!answer)
    throw std::runtime_error(std::string("The desktop did not answer the request for ") + What);
  // Any code other than 0 or 1 counts as the desktop's own failure.
  switch (answer->code) {
    case 0:
      return answer->results;
    case 1:
      throw DesktopRefused(std::string("The desktop's user refused ") + What);
    default:
      throw DesktopFailed(std::string("The desktop could not give ") + What);
  }
}

PortalRequest::~PortalRequest() {
  // Without a listen call there is no connection, so nothing is disconnected.
  if (!FBus) return;
  for (const QString& path : FPaths)
    FBus->disconnect(kPortalService, path, kRequest, QStringLiteral("Response"), this,
                     SLOT(response(uint, QVariantMap)));
}

void PortalRequest::listen(QDBusConnection& Bus, const QString& Path) {
  FBus = &Bus;
  if (Bus.connect(kPortalService, Path, kRequest, QStringLiteral("Response"), this,
                  SLOT(response(uint, QVariantMap))))
    FPaths.append(Path);
}

std::optional<PortalRequest::Answer> PortalRequest::wait(int Milliseconds) {
  // An answer that arrived during the blocking call is returned at once, without starting a loop.
  if (FAnswer) return FAnswer;
  QEventLoop loop;
  QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
  FLoop = &loop;
  loop.exec();
  FLoop = nullptr;
  return FAnswer;
}

void PortalRequest::response(uint Code, const QVariantMap& Results) {
  // A second Response, for example from the other listened path, is ignored.
  if (FAnswer) return;
  FAnswer = Answer{Code, Results};
  if (FLoop) FLoop->quit();
}

}  // namespace pictaro::platform
