/*
 * Starts a child with posix_spawn, or posix_spawnp when SearchPath asks for it. The standard
 * streams are reopened on /dev/null, and the child gets a new session and an empty signal mask.
 */
#include "base/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

// Passed on so the child inherits the caller's environment.
extern char** environ;

namespace pictaro::platform {

pid_t spawnInSession(const std::string& Program, const std::vector<std::string>& Args,
                     bool SearchPath, ChildErrors Errors, int& Failed) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  // With Shared, only descriptors 0 and 1 are reopened, and 2 stays the caller's.
  const int streams = Errors == ChildErrors::Discarded ? 3 : 2;
  for (int fd = 0; fd < streams; ++fd)
    ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  // A blocked-signal mask survives exec, so without this an empty mask the child would inherit
  // whatever the caller blocked.
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  std::vector<char*> argv;
  // The pointers borrow from Program and Args, which outlive the spawn call.
  argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& arg : Args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The spawn functions return 0 or an errno value rather than setting errno.
  Failed = SearchPath
               ? ::posix_spawnp(&pid, Program.c_str(), &actions, &attributes, argv.data(), environ)
               : ::posix_spawn(&pid, Program.c_str(), &actions, &attributes, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  return Failed == 0 ? pid : -1;
}

}  // namespace pictaro::platform
