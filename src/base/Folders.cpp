/*
 * Works out the user's home, config, cache, state and runtime folders from environment variables,
 * falling back to the account's home in the password database. A variable counts only when it
 * starts with '/', and results lose trailing slashes, so callers can append "/name".
 */
#include "base/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace pictaro::platform {
namespace {

// Stops at one character, so a lone "/" survives: "///" gives "/", "/home/a/" gives "/home/a".
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The variable's value when it is an absolute path, else "".
std::string absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? withoutTrailingSlash(value) : std::string();
}

std::string underHome(const char* variable, const char* fallback) {
  if (std::string set = absoluteVariable(variable); !set.empty()) return set;
  const std::string home = homeFolder();
  // A home of "/" is taken as "" before the suffix, giving "/.config" rather than "//.config"; no
  // home at all gives "".
  return home.empty() ? std::string() : (home == "/" ? "" : home) + fallback;
}

}  // namespace

std::string homeFolder() {
  if (std::string home = absoluteVariable("HOME"); !home.empty()) return home;
  const passwd* account = ::getpwuid(::getuid());
  return account && account->pw_dir && account->pw_dir[0] == '/'
             ? withoutTrailingSlash(account->pw_dir)
             : std::string();
}

std::string configHome() { return underHome("XDG_CONFIG_HOME", "/.config"); }
std::string cacheHome() { return underHome("XDG_CACHE_HOME", "/.cache"); }
std::string stateHome() { return underHome("XDG_STATE_HOME", "/.local/state"); }
std::string runtimeDir() { return absoluteVariable("XDG_RUNTIME_DIR"); }

// Splits at the last slash: "a/b" gives "a", "/x" gives "/", "x" gives ".".
std::string folderOf(const std::string& Path) {
  const auto slash = Path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : Path.substr(0, slash);
}

}  // namespace pictaro::platform
