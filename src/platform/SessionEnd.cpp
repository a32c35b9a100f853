/*
 * Turns SIGTERM, SIGHUP and the session manager's commit-data request into the ending signal on
 * the user-interface thread: the handler writes a byte to a process-wide socket pair, and a
 * notifier on its read end drains it and emits.
 */
#include "platform/SessionEnd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>

namespace pictaro::platform {
namespace {

// A signal handler may only write to a descriptor; the notifier reads it on the
// user-interface thread.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {
  // The pair is made once per process and reused by later instances; if it cannot be made, nothing
  // is connected or installed.
  if (signalPipe[0] < 0 &&
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
    return;
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    // Non-blocking reads empty every queued byte, so signals queued before one wake-up give one
    // emission.
    while (::read(signalPipe[0], buffer, sizeof(buffer)) > 0) {
    }
    emit ending();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);

  if (auto* app = qobject_cast<QGuiApplication*>(QGuiApplication::instance())) {
    connect(app, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { emit ending(); });
  }
}

SessionEnd::~SessionEnd() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace pictaro::platform
