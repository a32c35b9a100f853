#pragma once

#include <string>

// Where the user's files belong, by the XDG base directory rules: a variable counts only
// when it holds an absolute path, else the folder under the home folder stands. Paths
// come without a trailing slash; empty when not even a home folder is known.
namespace pictaro::platform {

// $HOME when absolute, else the home folder of the user's account.
std::string homeFolder();
std::string configHome();  // $XDG_CONFIG_HOME, else ~/.config
std::string cacheHome();   // $XDG_CACHE_HOME, else ~/.cache
std::string stateHome();   // $XDG_STATE_HOME, else ~/.local/state
std::string runtimeDir();  // $XDG_RUNTIME_DIR; empty when unset, it has no fallback

// The folder a path lies in: "." for a bare name, "/" for a file in the root.
std::string folderOf(const std::string& Path);

}  // namespace pictaro::platform
