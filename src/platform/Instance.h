#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "base/InstanceAccess.h"

class QLocalServer;
class QLocalSocket;

// The running instance's side of the instance socket (see InstanceAccess.h).
namespace pictaro::platform {

// Where a capture request's answer goes: call it once, at any time. Does nothing when the
// asker has gone.
using InstanceAnswer = std::function<void(bool Done, const std::string& Text)>;

// The running instance's side: receives requests on the user-interface thread.
class InstanceServer : public QObject {
  Q_OBJECT
 public:
  explicit InstanceServer(QObject* parent = nullptr);
  ~InstanceServer() override;
  // Call only while holding the InstanceLock: a stale socket file is replaced. False,
  // with Error saying why (the path and the system's reason), when later starts could
  // not reach this instance.
  bool listen(std::string& Error);

 signals:
  // Emitted once per request; the sender gets its answer when the slots have returned.
  void requested(int request);
  // A capture request's payload, and where its answer goes.
  void captureRequested(const std::string& Payload, const InstanceAnswer& Answer);

 private:
  // Acts on every whole request the client has sent so far.
  void readFrom(QLocalSocket* Client);
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace pictaro::platform
