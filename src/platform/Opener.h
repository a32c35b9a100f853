#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace pictaro::platform {

// How long after its start the opener's failure still counts as its own. Some openers
// wait for the program they start (a browser started fresh runs in the opener's place),
// and that program ending badly an hour later says nothing about the opening.
constexpr std::chrono::seconds kOpenerFailureWindow{10};

// Starts the desktop's opener, xdg-open, for Target (an address, a file or a folder) in a
// session of its own and returns at once, without waiting for it; it outlives the
// program. False when it cannot be started (none is installed). When it ends with a
// failure within kOpenerFailureWindow, OnFailed gets its exit code (a signal counts as
// 128 + its number) on the user-interface thread; never after the application has gone.
bool StartOpener(const std::string& Target, std::function<void(int ExitCode)> OnFailed);

}  // namespace pictaro::platform
