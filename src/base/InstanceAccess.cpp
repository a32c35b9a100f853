#include "base/InstanceAccess.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "base/Spawn.h"
#include "base/StepLog.h"

namespace pictaro::platform {
namespace {

constexpr const char* kSocketName = "/TFrmPictaro.sock";
constexpr const char* kLockName = "/PictaroMutex.lock";

int millisecondsUntil(InstanceClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - InstanceClock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60000));
}

// Makes the folders above Dir that are missing, private to the user.
void makeParents(const std::string& dir) {
  for (std::size_t slash = dir.find('/', 1); slash != std::string::npos;
       slash = dir.find('/', slash + 1))
    ::mkdir(dir.substr(0, slash).c_str(), 0700);
}

// Connects to the socket at Path within a second; an instance that is stopped or busy
// still accepts (the kernel queues the connection), a full queue is waited out.
UniqueFd connectTo(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) return UniqueFd();
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const auto deadline = InstanceClock::now() + std::chrono::seconds(1);
  for (;;) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return fd;
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
    if (errno != EAGAIN || InstanceClock::now() >= deadline) return UniqueFd();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Whether process Pid has ended (gone, or a zombie that waits for its parent).
bool processEnded(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() &&
         (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

// Whether Dir, of status St (not followed if a link), is a folder of this user's that no
// one else may enter.
bool ownedPrivate(const std::string& dir, const struct stat& st, std::string& why) {
  if (!S_ISDIR(st.st_mode)) {
    why = dir + ": not a folder";
    return false;
  }
  if (st.st_uid != ::getuid()) {
    why = dir + ": belongs to another user";
    return false;
  }
  if ((st.st_mode & 0777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof(mode), "%04o", st.st_mode & 0777);
    why = dir + ": mode " + mode + " lets others in (0700 expected)";
    return false;
  }
  return true;
}

// The user's home folder as the password database has it: the same in every environment,
// unlike HOME.
std::string passwordHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir || found->pw_dir[0] != '/')
    return {};
  return found->pw_dir;
}

}  // namespace

std::string instanceSocketPath(const std::string& dir) { return dir + kSocketName; }

long long peerUid(int fd, pid_t* pid) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  if (pid) *pid = credentials.pid;
  return credentials.uid;
}

bool usablePrivateDir(const std::string& dir, std::string& why) {
  if (instanceSocketPath(dir).size() >= sizeof(sockaddr_un{}.sun_path)) {
    why = dir + ": the path is too long for a local socket";
    return false;
  }
  makeParents(dir);
  if (::mkdir(dir.c_str(), 0700) == 0) {
    ::chmod(dir.c_str(), 0700);  // whatever the umask took away
  } else if (errno != EEXIST) {
    why = dir + ": " + std::strerror(errno);
    return false;
  }
  // A folder in /tmp could have been planted by someone else, and one that others may
  // enter could hold their socket or lock: use it only if it is ours and closed.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    why = dir + ": " + std::strerror(errno);
    return false;
  }
  return ownedPrivate(dir, st, why);
}

InstancePlace instancePlace() {
  const char* test = std::getenv("PICTARO_TEST_ROOT");
  const std::string root = test && test[0] == '/' ? test : "";
  const std::string uid = std::to_string(::getuid());
  InstancePlace place;
  const auto note = [&place](const std::string& why) {
    place.error += (place.error.empty() ? "" : "; ") + why;
  };
  // The login manager's runtime folder of the user, made by the system, never by us.
  const std::string runtime = root + "/run/user/" + uid;
  std::vector<std::string> candidates;
  struct stat st {};
  if (::lstat(runtime.c_str(), &st) != 0) {
    if (errno != ENOENT) note(runtime + ": " + std::strerror(errno));
  } else if (std::string why; ownedPrivate(runtime, st, why)) {
    candidates.push_back(runtime + "/pictaro");
  } else {
    note(why);
  }
  candidates.push_back(root + "/tmp/pictaro-" + uid);
  if (const std::string home = passwordHome(); !home.empty())
    candidates.push_back(root + home + "/.cache/pictaro/run");
  for (const std::string& dir : candidates) {
    std::string why;
    if (usablePrivateDir(dir, why)) {
      place.dir = dir;
      place.error.clear();
      return place;
    }
    note(why);
  }
  return place;
}

std::string instanceDir() { return instancePlace().dir; }

InstanceLock::Attempt InstanceLock::tryAcquire() {
  Attempt attempt;
  const InstancePlace place = instancePlace();
  if (place.dir.empty()) {
    attempt.error = place.error;
    return attempt;
  }
  const std::string path = place.dir + kLockName;
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) {
    attempt.error = path + ": " + std::strerror(errno);
    return attempt;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      attempt.outcome = Outcome::Held;
    } else {
      attempt.error = path + ": " + std::strerror(errno);
    }
    return attempt;
  }
  attempt.outcome = Outcome::Acquired;
  attempt.lock.reset(new InstanceLock(std::move(fd)));
  return attempt;
}

std::unique_ptr<InstanceClient> InstanceClient::find() {
  const std::string dir = instanceDir();
  if (dir.empty()) return nullptr;
  UniqueFd fd = connectTo(instanceSocketPath(dir));
  pid_t pid = 0;
  // Only a process of this user may be told to show or quit, or be waited for.
  if (!fd || peerUid(fd.get(), &pid) != ::getuid()) return nullptr;
  return std::unique_ptr<InstanceClient>(new InstanceClient(std::move(fd), pid));
}

bool InstanceClient::send(int request, InstanceClock::time_point deadline) {
  const unsigned char byte = static_cast<unsigned char>(request);
  if (::send(fd_.get(), &byte, 1, MSG_NOSIGNAL) != 1) return false;
  // Like a synchronous window message: wait until the instance has handled the request
  // (a quit may first show the user a refusal), or until it has gone away.
  pollfd answer{fd_.get(), POLLIN, 0};
  int ready = 0;
  while ((ready = ::poll(&answer, 1, millisecondsUntil(deadline))) < 0 && errno == EINTR) {
  }
  if (ready <= 0) return false;
  unsigned char reply = 1;
  return ::recv(fd_.get(), &reply, 1, 0) == 1 && reply == 0;
}

std::optional<AnswerFrame> InstanceClient::call(const std::string& frame,
                                                std::chrono::milliseconds silence, CallEnd& end) {
  const auto silent = [&silence] { return InstanceClock::now() + silence; };
  end = CallEnd::Ended;
  auto deadline = silent();
  for (std::size_t sent = 0; sent < frame.size();) {
    const ssize_t n = ::send(fd_.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return std::nullopt;
    pollfd room{fd_.get(), POLLOUT, 0};
    if (::poll(&room, 1, millisecondsUntil(deadline)) == 0) {
      end = CallEnd::Silent;
      return std::nullopt;
    }
  }
  LogStep("command: request sent");
  // The instance's end of the connection closes with its process, unless a program it
  // started kept a copy; the process itself is watched too, where the system lets us.
  UniqueFd process;
#ifdef SYS_pidfd_open
  if (pid_ > 0) process = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
#endif
  std::string buffer;
  deadline = silent();
  for (;;) {
    const AnswerFrame answer = ParseAnswerFrame(buffer);
    if (answer.Status == FrameStatus::Complete) {
      LogStep("command: answer read");
      end = CallEnd::Answered;
      return answer;
    }
    if (answer.Status == FrameStatus::Invalid) {
      end = CallEnd::Nonsense;
      return std::nullopt;
    }
    pollfd ready[2] = {{fd_.get(), POLLIN, 0}, {process.get(), POLLIN, 0}};
    const int polled = ::poll(ready, process ? 2 : 1, millisecondsUntil(deadline));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return std::nullopt;
    if (polled == 0) {
      if (InstanceClock::now() < deadline) continue;
      end = pid_ > 0 && processEnded(pid_) ? CallEnd::Ended : CallEnd::Silent;
      return std::nullopt;
    }
    // An answer already sent is read before the end of the process counts.
    if (ready[0].revents == 0 && (ready[1].revents & POLLIN)) return std::nullopt;
    char bytes[4096];
    const ssize_t n = ::recv(fd_.get(), bytes, sizeof(bytes), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return std::nullopt;
    buffer.append(bytes, static_cast<std::size_t>(n));
    // Any byte, a sign of work among them, starts the silence anew.
    deadline = silent();
  }
}

pid_t spawnDetached(const std::string& path, const std::vector<std::string>& args,
                    std::string& error) {
  // Its output must not keep the caller's pipes open: `$(pictaro --capture)` would wait
  // for the running instance to end.
  int failed = 0;
  const pid_t pid = spawnInSession(path, args, false, ChildErrors::Discarded, failed);
  if (pid < 0) error = path + ": " + std::strerror(failed);
  return pid;
}

bool InstanceClient::waitEnded(InstanceClock::time_point deadline) {
  if (pid_ <= 0) return false;
#ifdef SYS_pidfd_open
  // A process descriptor becomes readable the moment the process ends.
  if (UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0))); process) {
    pollfd ended{process.get(), POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&ended, 1, millisecondsUntil(deadline))) < 0 && errno == EINTR) {
    }
    return ready > 0;
  }
  if (errno == ESRCH) return true;
#endif
  while (!processEnded(pid_)) {
    if (InstanceClock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace pictaro::platform
