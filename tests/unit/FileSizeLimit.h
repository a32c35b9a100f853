#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

// Runs Body in a child process whose files cannot grow past Bytes, so that every write
// beyond fails with EFBIG as it would on a full disk; tests run as root, where file modes
// deny nothing. Returns the child's wait status (-1 when it could not be run); the child
// exits with Body's result.
inline int RunWithFileSizeLimit(rlim_t Bytes, const std::function<int()>& Body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{Bytes, Bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
    ::_exit(Body());
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child ? status : -1;
}
