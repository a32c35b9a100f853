#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pictaro::platform {

// Where a started program's error output goes.
enum class ChildErrors { Discarded, Shared };

// Starts Program with Args in a session of its own with no signal blocked, its input and
// output on /dev/null: it holds none of the caller's pipes or terminal open and keeps
// running after the caller ends. Its error output goes to /dev/null too (Discarded) or
// where the caller's goes (Shared). SearchPath looks Program up on PATH, as a shell does;
// a program that is not there fails here, not in the child. The child's id, or -1 with
// Failed set to the reason (an errno value).
pid_t spawnInSession(const std::string& Program, const std::vector<std::string>& Args,
                     bool SearchPath, ChildErrors Errors, int& Failed);

}  // namespace pictaro::platform
