#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "platform/Posix.h"

class QLocalServer;

// One running instance per user session. The running instance holds an flock'd lock
// file for its whole life (the kernel drops it with the process, so a crashed instance
// never blocks the next start) and listens on a local socket beside it, which later
// starts use to pass a request: 1 shows the main window, 2 quits. A request is answered
// only after the running instance has handled it.
namespace pictaro::platform {

// Private per-user folder for the lock and the socket: $XDG_RUNTIME_DIR/pictaro, or
// /tmp/pictaro-<uid> (made 0700 and checked to be ours) when there is no runtime dir.
std::string instanceDir();

// The lock named "PictaroMutex", taken in one atomic step.
class InstanceLock {
 public:
  // nullptr when another process holds the lock (an instance runs).
  static std::unique_ptr<InstanceLock> tryAcquire();

 private:
  explicit InstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// The later start's side: finds the running instance's window (its socket).
class InstanceWindow {
 public:
  // nullptr when no running instance listens.
  static std::unique_ptr<InstanceWindow> find();

  // Sends the request and waits until it has been handled or the instance is gone, at
  // most timeoutMs milliseconds (-1: no limit).
  void send(int request, int timeoutMs = -1);
  // Whether the running instance's window still exists.
  static bool exists();

 private:
  explicit InstanceWindow(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// The running instance's side: receives requests on the user-interface thread.
class InstanceServer : public QObject {
  Q_OBJECT
 public:
  explicit InstanceServer(QObject* parent = nullptr);
  ~InstanceServer() override;
  // Call only while holding the InstanceLock: a stale socket file is replaced.
  bool listen();

 signals:
  // Emitted once per request; the sender gets its answer when the slots have returned.
  void requested(int request);

 private:
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace pictaro::platform
