#include "platform/Instance.h"

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include "base/StepLog.h"

namespace pictaro::platform {

namespace {

// A connection that has sent no whole request this long after it came, or after its last
// request was answered, is closed: a program that connects and says nothing (or stops in
// the middle) holds none of the instance's descriptors for long.
constexpr int kIdleMs = 5000;

// The timer that closes Client when it has been idle; it goes with the connection.
QTimer* idleTimer(QLocalSocket* Client) {
  return Client->findChild<QTimer*>(QStringLiteral("idle"), Qt::FindDirectChildrenOnly);
}

}  // namespace

InstanceServer::InstanceServer(QObject* parent)
    : QObject(parent), server_(std::make_unique<QLocalServer>()) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
      // Another user (root aside, who can do anything) never reaches the folder; should a
      // socket be reached some other way, its requests are still not theirs to make.
      if (peerUid(static_cast<int>(client->socketDescriptor())) != ::getuid()) {
        client->abort();
        client->deleteLater();
        continue;
      }
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      auto* idle = new QTimer(client);
      idle->setObjectName(QStringLiteral("idle"));
      idle->setSingleShot(true);
      connect(idle, &QTimer::timeout, client, [client] {
        client->abort();
        client->deleteLater();
      });
      idle->start(kIdleMs);
      connect(client, &QLocalSocket::readyRead, this, [this, client] { readFrom(client); });
    }
  });
}

void InstanceServer::readFrom(QLocalSocket* client) {
  QByteArray buffer = client->property("partial").toByteArray() + client->readAll();
  for (;;) {
    const RequestFrame frame = ParseRequestFrame(
        std::string_view(buffer.constData(), static_cast<std::size_t>(buffer.size())));
    if (frame.Status == FrameStatus::Invalid) {
      // Malformed or too long: refused whole, and nothing of it is acted on.
      client->setProperty("partial", QVariant());
      client->abort();
      return;
    }
    if (frame.Status == FrameStatus::Incomplete) {
      client->setProperty("partial", buffer.isEmpty() ? QVariant() : QVariant(buffer));
      return;
    }
    buffer.remove(0, static_cast<qsizetype>(frame.Size));
    if (frame.Request != kCaptureRequest) {
      emit requested(frame.Request);
      client->putChar(0);
      client->flush();
      if (QTimer* idle = idleTimer(client)) idle->start(kIdleMs);
      continue;
    }
    LogStep("instance: request read");
    // One capture per connection: its answer ends it, and nothing after it is read.
    client->setProperty("partial", QVariant());
    disconnect(client, &QLocalSocket::readyRead, this, nullptr);
    if (QTimer* idle = idleTimer(client)) idle->stop();
    // While the capture runs (a count down, the overlay, an upload), the asker hears
    // that it does, from this event loop or the one a capture runs meanwhile.
    auto* working = new QTimer(client);
    connect(working, &QTimer::timeout, client, [client] {
      client->putChar(static_cast<char>(kStillWorking));
      client->flush();
    });
    working->start(kStillWorkingIntervalMs);
    QPointer<QLocalSocket> asker(client);
    QPointer<QTimer> still(working);
    emit captureRequested(frame.Payload, [asker, still](bool done, const std::string& text) {
      if (!asker) return;
      if (still) still->stop();
      const std::string answer = EncodeAnswerFrame(done, text);
      // Before the write: once written, the asker may be on to its next step first.
      LogStep("instance: answer ready");
      asker->write(answer.data(), static_cast<qint64>(answer.size()));
      asker->flush();
      asker->disconnectFromServer();
    });
    return;
  }
}

InstanceServer::~InstanceServer() { server_->close(); }

bool InstanceServer::listen(std::string& error) {
  const InstancePlace place = instancePlace();
  if (place.dir.empty()) {
    error = place.error;
    return false;
  }
  const QString path = QString::fromStdString(instanceSocketPath(place.dir));
  QLocalServer::removeServer(path);
  if (server_->listen(path)) return true;
  error = path.toStdString() + ": " + server_->errorString().toStdString();
  return false;
}

}  // namespace pictaro::platform
