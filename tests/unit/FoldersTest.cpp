#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TempHome.h"
#include "base/Folders.h"

namespace {

using namespace pictaro::platform;

// The hive, the instance's socket, the recorder's log and the autostart entry all find
// their folder through these: a relative or empty variable must not put a file relative
// to wherever the program was started.
TEST(Folders, XdgVariablesCountOnlyWhenAbsolute) {
  const TempHome home;
  ::setenv("HOME", "/home/me/", 1);
  struct Case {
    const char* variable;
    std::string (*folder)();
    const char* fallback;
  };
  for (const Case& c : {Case{"XDG_CONFIG_HOME", configHome, "/home/me/.config"},
                        Case{"XDG_CACHE_HOME", cacheHome, "/home/me/.cache"},
                        Case{"XDG_STATE_HOME", stateHome, "/home/me/.local/state"},
                        Case{"XDG_RUNTIME_DIR", runtimeDir, ""}}) {
    ::setenv(c.variable, "/x/y//", 1);
    EXPECT_EQ(c.folder(), "/x/y") << c.variable;
    for (const char* unusable : {"relative/y", ""}) {
      ::setenv(c.variable, unusable, 1);
      EXPECT_EQ(c.folder(), c.fallback) << c.variable << "=" << unusable;
    }
    ::unsetenv(c.variable);
    EXPECT_EQ(c.folder(), c.fallback) << c.variable << " unset";
  }
}

TEST(Folders, HomeComesFromTheAccountWhenHomeIsUnusable) {
  const TempHome home;
  ::unsetenv("XDG_CONFIG_HOME");
  for (const char* unusable : {"", "relative"}) {
    ::setenv("HOME", unusable, 1);
    const std::string account = homeFolder();
    ASSERT_FALSE(account.empty());
    EXPECT_EQ(account.front(), '/');
    EXPECT_EQ(configHome(), (account == "/" ? "" : account) + "/.config");
  }
}

TEST(Folders, FolderOfAPath) {
  struct Case {
    const char* path;
    const char* folder;
  };
  for (const Case& c : {Case{"/home/me/a.reg", "/home/me"}, Case{"/a.reg", "/"}, Case{"a.reg", "."},
                        Case{"dir/a.reg", "dir"}})
    EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
}

}  // namespace
