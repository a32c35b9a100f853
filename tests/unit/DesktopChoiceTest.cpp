// Which desktop a start talks to, by the session's variables and whether its compositor
// answers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "TempHome.h"
#include "platform/choice/DesktopChoice.h"

namespace {

using pictaro::platform::chooseDesktop;
using pictaro::platform::DesktopKind;

// Sets a variable (nullptr unsets it) for one test, and puts it back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* Name, const char* Value) : FName(Name) {
    if (const char* old = std::getenv(Name)) FOld = old;
    if (Value)
      ::setenv(Name, Value, 1);
    else
      ::unsetenv(Name);
  }
  ~ScopedEnv() {
    if (FOld)
      ::setenv(FName, FOld->c_str(), 1);
    else
      ::unsetenv(FName);
  }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

// A listening Unix socket, as a compositor's.
class Compositor {
 public:
  explicit Compositor(const std::string& Path) : FFd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Path.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(::bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(FFd, 4), 0);
  }
  ~Compositor() { ::close(FFd); }

 private:
  int FFd;
};

TEST(DesktopChoiceTest, ForcedOrChosenBySessionAndCompositor) {
  TempHome home;
  const std::string runtime = home.path().toStdString();
  const Compositor compositor(runtime + "/wayland-7");
  const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.c_str());
  struct Case {
    const char* Forced;
    const char* Display;
    const char* Session;
    std::optional<DesktopKind> Expected;
  };
  const Case cases[] = {
      {nullptr, "wayland-7", nullptr, DesktopKind::Wayland},
      {nullptr, nullptr, "x11", DesktopKind::X11},
      // A session that says Wayland with no compositor answering: X11, as it can.
      {nullptr, "wayland-9", "wayland", DesktopKind::X11},
      {nullptr, nullptr, "wayland", DesktopKind::X11},
      {"x11", "wayland-7", "wayland", DesktopKind::X11},
      {"wayland", nullptr, "x11", DesktopKind::Wayland},
      {"", "wayland-7", nullptr, DesktopKind::Wayland},
      {"Wayland", "wayland-7", nullptr, std::nullopt},
      {"xcb", nullptr, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    const ScopedEnv forced("PICTARO_PLATFORM", c.Forced);
    const ScopedEnv display("WAYLAND_DISPLAY", c.Display);
    const ScopedEnv session("XDG_SESSION_TYPE", c.Session);
    EXPECT_EQ(chooseDesktop(), c.Expected)
        << (c.Forced ? c.Forced : "-") << " " << (c.Display ? c.Display : "-") << " "
        << (c.Session ? c.Session : "-");
  }
}

}  // namespace
