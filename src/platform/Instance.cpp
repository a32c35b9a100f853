#include "platform/Instance.h"

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include "platform/StepLog.h"

namespace pictaro::platform {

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
      // A writer that stops in the middle of a request is not waited for.
      QTimer::singleShot(5000, client, [client] {
        if (client->property("partial").isValid()) client->abort();
      });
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
      continue;
    }
    LogStep("instance: request read");
    // One capture per connection: its answer ends it, and nothing after it is read.
    client->setProperty("partial", QVariant());
    disconnect(client, &QLocalSocket::readyRead, this, nullptr);
    QPointer<QLocalSocket> asker(client);
    emit captureRequested(frame.Payload, [asker](bool done, const std::string& text) {
      if (!asker) return;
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

bool InstanceServer::listen() {
  const std::string dir = instanceDir();
  if (dir.empty()) return false;
  const QString path = QString::fromStdString(instanceSocketPath(dir));
  QLocalServer::removeServer(path);
  return server_->listen(path);
}

}  // namespace pictaro::platform
