#pragma once

#include <sys/types.h>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/InstanceProtocol.h"
#include "base/Posix.h"

// One running instance per user session. The running instance holds an flock'd lock
// file for its whole life (the kernel drops it with the process, so a crashed instance
// never blocks the next start) and listens on a local socket beside it, which later
// starts use to pass a request: 1 shows the main window, 2 quits, 3 captures (the bytes
// are in InstanceProtocol.h). A request is answered only after the running instance has
// handled it. Both sides talk only to a process of the same user.
//
// This half is plain POSIX: the capture command reaches the running instance through it
// before anything else of the program is loaded. The listening side is in Instance.h.
namespace pictaro::platform {

using InstanceClock = std::chrono::steady_clock;

// The user's private folder for the lock and the socket, and why there is none. It is
// found by the user's id alone, so that every process of the user finds the same one
// whatever its environment (a shell, cron, ssh, a keyboard daemon): /run/user/<uid>/pictaro
// when /run/user/<uid> is the user's own folder of mode 0700, else /tmp/pictaro-<uid>,
// else, when another user has taken that name, .cache/pictaro/run in the home folder the
// password database names. A folder is used only when it is a real folder of this user
// that no one else may enter (mode 0700). The project's tests put the three under the
// folder PICTARO_TEST_ROOT names, so that test runs side by side do not meet.
struct InstancePlace {
  std::string dir;    // empty when no folder could be had
  std::string error;  // why not, for the user
};
InstancePlace instancePlace();
// The folder alone; empty when there is none.
std::string instanceDir();
// The instance socket's path in the private folder Dir.
std::string instanceSocketPath(const std::string& Dir);

// Whether Dir can hold the lock and the socket: a folder (not a link to one) owned by
// this user, of mode 0700. Made when missing.
bool usablePrivateDir(const std::string& Dir, std::string& Why);

// The user id of the process at the other end of the local socket Fd, -1 when unknown;
// its process id goes to Pid when asked for.
long long peerUid(int Fd, pid_t* Pid = nullptr);

// The lock named "PictaroMutex", taken in one atomic step.
class InstanceLock {
 public:
  enum class Outcome { Acquired, Held, Failed };
  struct Attempt {
    Outcome outcome = Outcome::Failed;
    std::unique_ptr<InstanceLock> lock;  // when Acquired
    std::string error;                   // when Failed: why, for the user
  };
  static Attempt tryAcquire();

 private:
  explicit InstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// The later start's side: the running instance's window (its socket).
class InstanceClient {
 public:
  // nullptr when no running instance of this user listens, or what listens belongs to
  // someone else or does not accept within a second.
  static std::unique_ptr<InstanceClient> find();

  // Sends the request and waits until it has been handled or the instance is gone, at
  // most until Deadline. True when the instance answered.
  bool send(int request, InstanceClock::time_point Deadline);
  // Sends a whole request frame and waits for its answer for as long as the instance
  // works on it. Nullopt, with End saying why, when the instance went away, answered
  // nonsense, or sent nothing, not even that it still works, for Silence.
  enum class CallEnd { Answered, Ended, Nonsense, Silent };
  std::optional<AnswerFrame> call(const std::string& Frame, std::chrono::milliseconds Silence,
                                  CallEnd& End);
  // Waits until the instance's process has ended, at most until Deadline; true when it
  // has.
  bool waitEnded(InstanceClock::time_point Deadline);

 private:
  InstanceClient(UniqueFd fd, pid_t pid) : fd_(std::move(fd)), pid_(pid) {}
  UniqueFd fd_;
  pid_t pid_;
};

// Starts the program at Path with Args in a session of its own, detached from the
// caller's terminal and standard streams, so it keeps running after the caller ends.
// The child's id, or -1 with Error.
pid_t spawnDetached(const std::string& Path, const std::vector<std::string>& Args,
                    std::string& Error);

}  // namespace pictaro::platform
