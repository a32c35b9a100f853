#pragma once

#include <string>
#include <vector>

// "pictaro --capture [options]": asks the running instance, started hidden in the tray
// when there is none, for one capture, waits for it and prints what it gave (the file, the
// link, "clipboard", "printer" or the colour) on standard output; a failure's reason goes
// to standard error. Args are the arguments after "--capture". Returns the exit code.
int RunCaptureCommand(const std::vector<std::string>& Args);
