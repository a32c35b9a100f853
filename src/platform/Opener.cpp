#include "platform/Opener.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <thread>
#include <vector>

#include "base/Posix.h"
#include "base/Spawn.h"

namespace pictaro::platform {

namespace {

// Waits, off the event loop, for the opener to end so that it leaves no zombie; where the
// kernel gives no process descriptor to watch, its outcome is not reported.
void reapLater(pid_t Pid) {
  std::thread([Pid] {
    int status = 0;
    while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

int exitCode(int Status) {
  if (WIFEXITED(Status)) return WEXITSTATUS(Status);
  if (WIFSIGNALED(Status)) return 128 + WTERMSIG(Status);
  return 0;
}

}  // namespace

bool StartOpener(const std::string& Target, std::function<void(int ExitCode)> OnFailed) {
  // What it starts must not read the program's input nor hold its output open; its
  // complaints go where the program's own do.
  int failed = 0;
  const pid_t pid = spawnInSession("xdg-open", {Target}, true, ChildErrors::Shared, failed);
  if (pid < 0) return false;

  QCoreApplication* app = QCoreApplication::instance();
#ifdef SYS_pidfd_open
  UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  UniqueFd process;
#endif
  if (!app || !process) {
    reapLater(pid);
    return true;
  }
  // The descriptor becomes readable when the opener ends; the notifier lives with the
  // application, so a program that closes first leaves the opener to the system.
  const int fd = process.get();
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
  const auto started = std::chrono::steady_clock::now();
  QObject::connect(
      notifier, &QSocketNotifier::activated, notifier,
      [notifier, pid, started, process = std::make_shared<UniqueFd>(std::move(process)),
       OnFailed = std::move(OnFailed)] {
        notifier->setEnabled(false);
        notifier->deleteLater();
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid) return;
        const int code = exitCode(status);
        if (code != 0 && OnFailed &&
            std::chrono::steady_clock::now() - started < kOpenerFailureWindow)
          OnFailed(code);
      });
  return true;
}

}  // namespace pictaro::platform
