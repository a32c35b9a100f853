// The `pictaro` executable. It answers the terminal switches and the capture command
// itself, in plain C++ over the instance socket, and hands every other start to the
// program proper: a module loaded into this same process, so the desktop, the session and
// the user still see one program called pictaro. A capture from a shell, a key binding or
// a script thus costs the running instance's capture and little more, not the loading of
// Qt and the 80 libraries behind it.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/InstanceAccess.h"
#include "base/ProgramEntry.h"
#include "base/StepLog.h"
#include "launcher/CaptureClient.h"

namespace {

using pictaro::platform::InstanceClient;
using pictaro::platform::InstanceClock;

// The program's module: beside the executable in a build, in the library folder once
// installed (PICTARO_MODULE_DIR, relative to the executable's folder, so an install works
// under any prefix). Loaded once; nullptr, with Why, when it cannot be.
void* programModule(std::string& Why) {
  static std::string why;
  static void* const module = []() -> void* {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    for (const std::filesystem::path& folder :
         {failed ? std::filesystem::path() : self.parent_path(),
          failed ? std::filesystem::path() : self.parent_path() / PICTARO_MODULE_DIR}) {
      if (folder.empty()) continue;
      const std::filesystem::path path = folder / PICTARO_APP_MODULE;
      if (!std::filesystem::exists(path, failed)) continue;
      // Global, as the libraries of an executable are: Qt's plugins and the web engine's
      // module find the Qt the program uses.
      if (void* loaded = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL)) return loaded;
      why = ::dlerror();
    }
    if (why.empty())
      why = std::string(PICTARO_APP_MODULE) + " was not found beside " +
            (failed ? std::string("the executable") : self.string());
    return nullptr;
  }();
  Why = why;
  return module;
}

// An entry point of the module; nullptr, with Why, when there is none.
template <class Entry>
Entry programEntry(const char* Symbol, std::string& Why) {
  void* module = programModule(Why);
  if (!module) return nullptr;
  auto entry = reinterpret_cast<Entry>(::dlsym(module, Symbol));
  if (!entry) Why = std::string("the program's module lacks ") + Symbol;
  return entry;
}

// The capture command's own messages are translated by the module. Without it they are
// said as written, after one line in English that says what could not be loaded: the
// command still ends with its own exit code (2 for wrong options), as scripts expect.
std::string translate(const UserText& Text) {
  std::string why;
  if (const auto entry = programEntry<TProgramTranslate>(kProgramTranslateSymbol, why)) {
    std::string out;
    entry(Text, out);
    return out;
  }
  static bool told = false;
  if (!std::exchange(told, true))
    std::fprintf(stderr,
                 "pictaro: the program cannot be loaded (%s); its messages are not "
                 "translated\n",
                 why.c_str());
  std::string out;
  for (const char* at = Text.Korean; *at; ++at) {
    const std::size_t part = static_cast<std::size_t>(at[1] - '1');
    if (*at == '%' && at[1] >= '1' && at[1] <= '9' && part < Text.Parts.size()) {
      out += Text.Parts[part];
      ++at;
    } else {
      out += *at;
    }
  }
  return out;
}

// "/uninst": asks the running instance to quit and returns once its process has ended.
// The wait is bounded: an instance that is stopped, hangs or shows a refusal, and a socket
// that only pretends to be one, hold an uninstaller up for two seconds at most.
int requestQuit() {
  const auto deadline = InstanceClock::now() + std::chrono::seconds(2);
  auto window = InstanceClient::find();
  if (!window) return 0;
  window->send(pictaro::platform::kQuitRequest, deadline);
  if (window->waitEnded(deadline)) return 0;
  std::fprintf(stderr, "pictaro: the running instance did not end\n");
  return 1;
}

// "--help" and "--version" answer on the terminal and end: no display, no instance, no
// settings are touched.
constexpr const char* kUsage =
    "Usage: pictaro [/start | /inst | /uninst | --capture [OPTIONS] | --help | --version]\n"
    "\n"
    "Captures the screen, a region, a window, a control, a web page or a colour with one\n"
    "global hotkey, or records the screen. Only one instance runs per user; a later start\n"
    "shows its main window.\n"
    "\n"
    "  (none)     start with the main window shown\n"
    "  /start     start hidden in the notification area; do nothing if an instance runs\n"
    "  /inst      register the start at login, then start\n"
    "  /uninst    ask the running instance to quit\n"
    "  --capture  capture once, as one press of the hotkey with the chosen area and target,\n"
    "             and print the file written (or the link, \"clipboard\", \"printer\", the\n"
    "             colour); starts an instance hidden in the tray when none runs. With mp4,\n"
    "             a first call starts a recording (printing its file), the next one stops\n"
    "             it and prints the file once it is finished. Options, for that capture\n"
    "             only, never stored:\n"
    "      --area screen|region|window|control|web|color|select\n"
    "      --to png|jpg|gif|bmp|clipboard|printer|upload|mp4\n"
    "      --delay SECONDS   wait first, counting down in the tray icon's tooltip\n"
    "      --folder DIR      write the file to DIR instead of the save folder\n"
    "             A failure prints its reason on standard error and exits with 1 (2 for\n"
    "             wrong options).\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// A failed write (a closed or full standard output) is an error, as for any tool.
int printAndExit(const std::string& text) {
  const bool written = std::fputs(text.c_str(), stdout) >= 0;
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view arg = argc > 1 ? argv[1] : "";
  if (arg == "--help") return printAndExit(kUsage);
  if (arg == "--version") return printAndExit("pictaro " PICTARO_VERSION "\n");
  if (arg == "/uninst") return requestQuit();
  if (arg == "--capture") {
    pictaro::platform::LogStep("command: main");
    const int code = RunCaptureCommand(std::vector<std::string>(argv + 2, argv + argc), translate);
    pictaro::platform::LogStep("command: exit");
    return code;
  }
  std::string why;
  const auto entry = programEntry<TProgramMain>(kProgramMainSymbol, why);
  if (!entry) {
    std::fprintf(stderr, "pictaro: the program cannot be loaded: %s\n", why.c_str());
    return 1;
  }
  return entry(argc, argv);
}
