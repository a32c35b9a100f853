#include "base/StepLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace pictaro::platform {

void LogStep(const char* name) noexcept {
  // Looked up once: a capture without the log pays one branch per step.
  static const int fd = [] {
    const char* path = std::getenv("PICTARO_STEP_LOG");
    return path && *path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  }();
  if (fd < 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  char line[160];
  const int size = std::snprintf(line, sizeof(line), "%lld %d %s\n",
                                 static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000,
                                 static_cast<int>(::getpid()), name);
  if (size <= 0) return;
  const std::size_t length =
      std::min<std::size_t>(static_cast<std::size_t>(size), sizeof(line) - 1);
  // A line that cannot be written loses a timestamp, nothing else.
  [[maybe_unused]] const ssize_t written = ::write(fd, line, length);
}

}  // namespace pictaro::platform
