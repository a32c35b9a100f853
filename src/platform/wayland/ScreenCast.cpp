#include "platform/wayland/ScreenCast.h"

#include <fcntl.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <atomic>
#include <stdexcept>

#include "platform/wayland/PortalRequest.h"

namespace pictaro::platform {

namespace {

const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

// The portal's numbers: source types, cursor modes, persist modes.
constexpr unsigned kMonitor = 1;
constexpr unsigned kCursorHidden = 1;
constexpr unsigned kCursorEmbedded = 2;
// Kept by the desktop until the user withdraws it, not only while the program runs.
constexpr unsigned kPersistAlways = 2;

// A direct call's reply, or std::runtime_error with What in it.
QDBusMessage call(const QString& Path, const QString& Interface, const QString& Method,
                  const QVariantList& Arguments, const char* What, int Milliseconds = 10'000) {
  QDBusMessage message = QDBusMessage::createMethodCall(kPortalService, Path, Interface, Method);
  message.setArguments(Arguments);
  const QDBusMessage reply =
      QDBusConnection::sessionBus().call(message, QDBus::Block, Milliseconds);
  if (reply.type() == QDBusMessage::ErrorMessage)
    throw std::runtime_error(std::string("The desktop offers no ") + What + " (" +
                             reply.errorMessage().toStdString() + ")");
  return reply;
}

// The cursor modes the desktop's screen cast offers, as the portal's bit set; 0 when
// it does not say.
unsigned cursorModes() {
  try {
    const QDBusMessage reply =
        call(kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {kScreenCast, QStringLiteral("AvailableCursorModes")}, "screen cast");
    return reply.arguments().value(0).value<QDBusVariant>().variant().toUInt();
  } catch (const std::runtime_error&) {
    return 0;
  }
}

// A pair of integers (a position or a size) from a stream's properties.
bool readPair(const QVariant& Value, int& First, int& Second) {
  if (!Value.canConvert<QDBusArgument>()) return false;
  const QDBusArgument pair = Value.value<QDBusArgument>();
  pair.beginStructure();
  pair >> First >> Second;
  pair.endStructure();
  return true;
}

}  // namespace

ScreenCast::ScreenCast(const Options& Asked) {
  // A session path of its own, also while the desktop still ends the one before.
  static std::atomic<unsigned> counter = 0;
  const QString token = QStringLiteral("pictaro_cast%1").arg(counter.fetch_add(1) + 1);
  const QVariantMap session =
      askPortal(kScreenCast, QStringLiteral("CreateSession"), {},
                {{QStringLiteral("session_handle_token"), token}}, "a screen cast");
  FSession = session.value(QStringLiteral("session_handle")).toString().toStdString();
  if (FSession.empty()) throw std::runtime_error("The desktop opened no screen cast session");
  // From here on a failure ends the session again.
  try {
    const QVariant handle = QVariant::fromValue(QDBusObjectPath(QString::fromStdString(FSession)));
    // The pointer drawn in as the user asked; a desktop that cannot draw it in leaves it
    // out rather than sending it apart.
    const unsigned modes = cursorModes();
    const unsigned cursor =
        Asked.Cursor && (modes == 0 || (modes & kCursorEmbedded)) ? kCursorEmbedded : kCursorHidden;
    QVariantMap sources{{QStringLiteral("types"), kMonitor},
                        {QStringLiteral("multiple"), false},
                        {QStringLiteral("cursor_mode"), cursor},
                        {QStringLiteral("persist_mode"), kPersistAlways}};
    if (!Asked.RestoreToken.empty())
      sources.insert(QStringLiteral("restore_token"), QString::fromStdString(Asked.RestoreToken));
    askPortal(kScreenCast, QStringLiteral("SelectSources"), {handle}, sources,
              "a screen cast of a monitor");

    const QVariantMap started = askPortal(kScreenCast, QStringLiteral("Start"), {handle, QString()},
                                          {}, "a screen cast of a monitor");
    FToken = started.value(QStringLiteral("restore_token")).toString().toStdString();
    const QDBusArgument streams = started.value(QStringLiteral("streams")).value<QDBusArgument>();
    bool found = false;
    streams.beginArray();
    while (!streams.atEnd()) {
      unsigned node = 0;
      QVariantMap properties;
      streams.beginStructure();
      streams >> node >> properties;
      streams.endStructure();
      if (found) continue;
      found = true;
      FNode = node;
      readPair(properties.value(QStringLiteral("position")), FPlace.x, FPlace.y);
      if (!readPair(properties.value(QStringLiteral("size")), FPlace.width, FPlace.height))
        FPlace.width = FPlace.height = 0;
    }
    streams.endArray();
    if (!found) throw std::runtime_error("The desktop shares no monitor in its screen cast");

    const QDBusMessage remote =
        call(kPortalPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"),
             {handle, QVariantMap()}, "PipeWire connection for its screen cast");
    const auto fd = remote.arguments().value(0).value<QDBusUnixFileDescriptor>();
    // The message's descriptor goes with it: the stream keeps a copy of its own.
    if (fd.isValid()) FRemote = UniqueFd(::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 3));
    if (!FRemote) throw std::runtime_error("The desktop gave no PipeWire connection");
  } catch (...) {
    Close();
    throw;
  }
}

ScreenCast::~ScreenCast() { Close(); }

void ScreenCast::Close() noexcept {
  if (FSession.empty()) return;
  const QString path = QString::fromStdString(FSession);
  FSession.clear();
  try {
    call(path, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close"), {},
         "end of the screen cast", 3000);
  } catch (...) {
    // A desktop that has gone has ended the session with it.
  }
}

}  // namespace pictaro::platform
