#include "platform/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/Posix.h"

namespace pictaro::platform {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }
std::error_code errorOf(int code) { return {code, std::generic_category()}; }

constexpr std::string_view kTempInfix = ".tmp.";

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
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

enum class HiveState { Missing, Valid, Damaged };

struct LoadedHive {
  HiveState state = HiveState::Missing;
  Hive hive;  // empty unless Valid
};

std::error_code loadHive(const std::string& path, LoadedHive& out) {
  out = LoadedHive{};
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? std::error_code() : lastError();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return lastError();
  if (S_ISDIR(st.st_mode)) return errorOf(EISDIR);

  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (auto hive = parseHive(text)) {
    out.state = HiveState::Valid;
    out.hive = std::move(*hive);
  } else {
    out.state = HiveState::Damaged;
  }
  return {};
}

std::mutex noticeMutex;
std::optional<std::string> damageNotice;

// Renames without ever replacing an existing file, also on file systems that cannot
// refuse to replace in rename itself.
int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  return ::unlink(from.c_str());
}

// Keeps the damaged file for the user under the first free name user.reg.bad[.N].
std::error_code moveAside(const std::string& path) {
  for (int n = 0; n < 10000; ++n) {
    const std::string target = path + ".bad" + (n == 0 ? "" : "." + std::to_string(n));
    if (renameNoReplace(path, target) == 0) {
      const std::lock_guard lock(noticeMutex);
      damageNotice = "The settings file " + path + " could not be read and was moved aside to " +
                     target + "; Pictaro now uses its default settings.";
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

// Read-modify-write of the hive under an exclusive lock. change() returns whether it
// changed anything; nothing is written, and a damaged file is left alone, if not.
std::error_code updateHive(const std::string& hivePath, const std::function<bool(Hive&)>& change) {
  if (auto ec = makeFolders(folderOf(hivePath))) return ec;
  const UniqueFd lock(::open((hivePath + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) return lastError();
  while (::flock(lock.get(), LOCK_EX) != 0)
    if (errno != EINTR) return lastError();

  LoadedHive loaded;
  if (auto ec = loadHive(hivePath, loaded)) return ec;
  if (!change(loaded.hive)) return {};
  removeStaleTemporaries(hivePath);
  if (loaded.state == HiveState::Damaged) {
    if (auto ec = moveAside(hivePath)) return ec;
  }
  return replaceHive(hivePath, formatHive(loaded.hive));
}

}  // namespace

std::string userHivePath() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw ? pw->pw_dir : "";
    }
    base = std::string(home) + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/pictaro/user.reg";
}

std::unique_ptr<RegistryKey> RegistryKey::create(std::string_view subkey, std::error_code& ec) {
  ec.clear();
  if (!validKeyPath(subkey)) {
    ec = errorOf(EINVAL);
    return nullptr;
  }
  std::string hivePath = userHivePath();
  // A folder that cannot be made shows up below as a hive that cannot be read or written.
  (void)makeFolders(folderOf(hivePath));

  LoadedHive loaded;
  if ((ec = loadHive(hivePath, loaded))) return nullptr;
  if (!loaded.hive.findKey(subkey)) {
    ec = updateHive(hivePath, [&](Hive& hive) {
      if (hive.findKey(subkey)) return false;
      hive.createKey(subkey);
      return true;
    });
    if (ec) return nullptr;
  }
  // The constructor is private; the pointer is owned from the moment it exists.
  return std::unique_ptr<RegistryKey>(new RegistryKey(std::move(hivePath), std::string(subkey)));
}

std::optional<RegValue> RegistryKey::query(std::string_view name) const {
  LoadedHive loaded;
  if (loadHive(hivePath_, loaded)) return std::nullopt;
  const RegKey* key = loaded.hive.findKey(path_);
  const RegValue* value = key ? findValue(*key, name) : nullptr;
  if (!value) return std::nullopt;
  return *value;
}

std::error_code RegistryKey::set(std::string_view name, std::uint32_t type,
                                 std::span<const std::uint8_t> data) {
  if (!validValueName(name)) return errorOf(EINVAL);
  return updateHive(hivePath_, [&](Hive& hive) {
    // The key may have gone with a damaged hive or a hand edit; writing brings it back.
    setValue(hive.createKey(path_), name, type,
             std::vector<std::uint8_t>(data.begin(), data.end()));
    return true;
  });
}

std::error_code RegistryKey::remove(std::string_view name) {
  return updateHive(hivePath_, [&](Hive& hive) {
    RegKey* key = hive.findKey(path_);
    return key && removeValue(*key, name);
  });
}

std::optional<std::string> takeHiveDamageNotice() {
  const std::lock_guard lock(noticeMutex);
  return std::exchange(damageNotice, std::nullopt);
}

}  // namespace pictaro::platform
