#include "platform/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>

#include "base/Folders.h"
#include "base/Posix.h"
#include "platform/AtomicFile.h"

namespace pictaro::platform {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }
std::error_code errorOf(int code) { return {code, std::generic_category()}; }

constexpr std::string_view kTempInfix = ".tmp.";

std::string baseNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Like mkdir -p; levels it creates are private to the user.
std::error_code makeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string level = folder.substr(0, slash);
    if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return lastError();
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return lastError();
  return S_ISDIR(st.st_mode) ? std::error_code() : errorOf(ENOTDIR);
}

enum class HiveState { Missing, Valid, Damaged, Unreadable };

// What identifies one version of the file: a replacement is a new file.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  timespec ctime{};
  bool operator==(const FileStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

FileStamp stampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The stamp of the file at path now; a missing file has the empty stamp.
FileStamp stampAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? stampOf(st) : FileStamp{};
}

struct LoadedHive {
  HiveState state = HiveState::Missing;
  std::error_code error;  // why an Unreadable hive could not be read
  Hive hive;              // empty unless Valid
  FileStamp stamp;
};

LoadedHive loadHive(const std::string& path) {
  LoadedHive out;
  // Not blocking: a FIFO in the file's place must not hang the program.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno != ENOENT) {
      out.state = HiveState::Unreadable;
      out.error = lastError();
    }
    return out;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    out.state = HiveState::Unreadable;
    out.error = lastError();
    return out;
  }
  out.stamp = stampOf(st);
  if (S_ISDIR(st.st_mode)) {
    out.state = HiveState::Unreadable;
    out.error = errorOf(EISDIR);
    return out;
  }
  out.state = HiveState::Damaged;
  if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxHiveSize) return out;

  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      out.state = HiveState::Unreadable;
      out.error = lastError();
      return out;
    }
    text.append(buffer, static_cast<std::size_t>(n));
    // A file that grows while it is read is held to the same limit.
    if (text.size() > kMaxHiveSize) return out;
  }
  if (auto hive = parseHive(text)) {
    out.state = HiveState::Valid;
    out.hive = std::move(*hive);
  }
  return out;
}

// Where writes go: the file a chain of symbolic links ends at (also one that does not
// exist yet), or the path itself.
std::string resolveLinks(std::string path) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) break;
    target.resize(static_cast<std::size_t>(n));
    path = target.front() == '/' ? target : folderOf(path) + "/" + target;
  }
  return path;
}

std::mutex damageMutex;
std::optional<HiveMovedAside> movedAside;

// Keeps the damaged file for the user under the first free name user.reg.bad[.N].
std::error_code moveAside(const std::string& path) {
  for (int n = 0; n < 10000; ++n) {
    const std::string target = path + ".bad" + (n == 0 ? "" : "." + std::to_string(n));
    if (renameNoReplace(path, target) == 0) {
      const std::lock_guard lock(damageMutex);
      movedAside = HiveMovedAside{path, target};
      return {};
    }
    if (errno != EEXIST) return lastError();
  }
  return errorOf(EEXIST);
}

// Temporary files of a writer that was killed; only called under the lock, when no
// other writer can be between creating its temporary file and renaming it.
void removeStaleTemporaries(const std::string& hivePath) {
  const std::string folder = folderOf(hivePath);
  const std::string prefix = baseNameOf(hivePath) + std::string(kTempInfix);
  const UniqueDir dir(::opendir(folder.c_str()));
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (std::string_view(entry->d_name).starts_with(prefix))
      ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
  }
}

// Replaces the hive so that it is either wholly old or wholly new, even after a crash
// or a power loss.
std::error_code replaceHive(const std::string& hivePath, std::string_view text) {
  try {
    AtomicFile file(
        hivePath,
        {.TempPrefix = hivePath + std::string(kTempInfix), .Mode = 0600, .Durable = true});
    file.write(text.data(), text.size());
    file.commit();
  } catch (const std::system_error& e) {
    return e.code();
  }
  return {};
}

// The process's one copy of the user's hive.
struct UserHive {
  std::mutex mutex;
  bool loaded = false;
  std::string path;  // the path it was read from
  LoadedHive file;

  // Reads the file on first use, and again when the settings folder has changed (a test
  // that gives each case its own home).
  LoadedHive& get(const std::string& hivePath) {
    if (!loaded || path != hivePath) {
      file = loadHive(hivePath);
      path = hivePath;
      loaded = true;
    }
    return file;
  }
};

UserHive& userHive() {
  static UserHive instance;
  return instance;
}

// Makes change() in memory, then writes the hive under an exclusive lock. change()
// returns whether it changed anything; nothing is written if not. Called with the
// user hive's mutex held.
std::error_code updateHive(UserHive& user, const std::function<bool(Hive&)>& change) {
  LoadedHive& loaded = user.get(userHivePath());
  const std::string& hivePath = user.path;
  // Through a link to the file it names; but a link to something that is no settings file
  // (a device, a folder) is itself what gets moved aside and replaced, never that thing.
  std::string target = resolveLinks(hivePath);
  struct stat st {};
  if (target != hivePath && ::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    target = hivePath;

  std::error_code folderError = makeFolders(folderOf(target));
  if (!folderError) folderError = makeFolders(folderOf(hivePath));
  UniqueFd lock;
  std::error_code lockError;
  if (!folderError) {
    lock = UniqueFd(::open((hivePath + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!lock) lockError = lastError();
    while (lock && ::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    // Another process replaced the file since it was read: its values count too.
    if (lock && loaded.state != HiveState::Unreadable && !(stampAt(target) == loaded.stamp)) {
      LoadedHive fresh = loadHive(hivePath);
      if (fresh.state != HiveState::Unreadable) loaded = std::move(fresh);
    }
  }
  if (!change(loaded.hive)) return {};
  if (folderError) return folderError;
  if (!lock) return lockError;
  // A file that could not be read is never replaced: it may hold what the user wants.
  if (loaded.state == HiveState::Unreadable) return loaded.error;

  removeStaleTemporaries(target);
  if (loaded.state == HiveState::Damaged) {
    if (auto ec = moveAside(target)) return ec;
  }
  if (auto ec = replaceHive(target, formatHive(loaded.hive))) return ec;
  loaded.state = HiveState::Valid;
  loaded.stamp = stampAt(target);
  return {};
}

}  // namespace

std::string userHivePath() { return configHome() + "/pictaro/user.reg"; }

std::unique_ptr<RegistryKey> RegistryKey::create(std::string_view subkey, std::error_code& ec) {
  ec.clear();
  if (!validKeyPath(subkey)) {
    ec = errorOf(EINVAL);
    return nullptr;
  }
  UserHive& user = userHive();
  const std::lock_guard lock(user.mutex);
  LoadedHive& loaded = user.get(userHivePath());
  if (loaded.state == HiveState::Unreadable) ec = loaded.error;
  if (!loaded.hive.findKey(subkey)) {
    const std::error_code written = updateHive(user, [&](Hive& hive) {
      if (hive.findKey(subkey)) return false;
      hive.createKey(subkey);
      return true;
    });
    if (!ec) ec = written;
  }
  // The constructor is private; the pointer is owned from the moment it exists.
  return std::unique_ptr<RegistryKey>(new RegistryKey(user.path, std::string(subkey)));
}

std::optional<RegValue> RegistryKey::peek(std::string_view subkey, std::string_view name) {
  UserHive& user = userHive();
  const std::lock_guard lock(user.mutex);
  const RegKey* key = user.get(userHivePath()).hive.findKey(subkey);
  const RegValue* value = key ? findValue(*key, name) : nullptr;
  if (!value) return std::nullopt;
  return *value;
}

std::optional<RegValue> RegistryKey::query(std::string_view name) const {
  UserHive& user = userHive();
  const std::lock_guard lock(user.mutex);
  const RegKey* key = user.get(hivePath_).hive.findKey(path_);
  const RegValue* value = key ? findValue(*key, name) : nullptr;
  if (!value) return std::nullopt;
  return *value;
}

std::error_code RegistryKey::set(std::string_view name, std::uint32_t type,
                                 std::span<const std::uint8_t> data) {
  if (!validValueName(name)) return errorOf(EINVAL);
  UserHive& user = userHive();
  const std::lock_guard lock(user.mutex);
  return updateHive(user, [&](Hive& hive) {
    // The key may have gone with a damaged hive or a hand edit; writing brings it back.
    setValue(hive.createKey(path_), name, type,
             std::vector<std::uint8_t>(data.begin(), data.end()));
    return true;
  });
}

std::error_code RegistryKey::remove(std::string_view name) {
  UserHive& user = userHive();
  const std::lock_guard lock(user.mutex);
  return updateHive(user, [&](Hive& hive) {
    RegKey* key = hive.findKey(path_);
    return key && removeValue(*key, name);
  });
}

std::optional<HiveMovedAside> takeHiveDamage() {
  const std::lock_guard lock(damageMutex);
  return std::exchange(movedAside, std::nullopt);
}

void forgetUserHive() {
  UserHive& user = userHive();
  const std::lock_guard lock(user.mutex);
  user.loaded = false;
  user.file = LoadedHive{};
}

}  // namespace pictaro::platform
