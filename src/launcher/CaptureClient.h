#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/UserText.h"

// A message of the capture command in the user's language, as UTF-8.
using TranslateUserText = std::function<std::string(const UserText& Text)>;

// "pictaro --capture [options]": asks the running instance, started hidden in the tray
// when there is none, for one capture, waits for it and prints what it gave (the file, the
// link, "clipboard", "printer" or the colour) on standard output; a failure's reason goes
// to standard error. Args are the arguments after "--capture". Returns the exit code.
//
// Plain C++ over the instance socket: a capture that goes well loads nothing of the
// program. Translate is called only for a message of the command's own, and may load
// what it needs then; the instance's answers come already translated.
int RunCaptureCommand(const std::vector<std::string>& Args, const TranslateUserText& Translate);
