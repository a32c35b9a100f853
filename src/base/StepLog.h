#pragma once

// Timestamps of the steps a capture goes through, on both sides of the instance socket,
// for a benchmark that asks where the time between a command and its file goes. Off
// unless PICTARO_STEP_LOG names a file when the process starts; each step is then one
// line appended to it in one write: the monotonic clock (CLOCK_MONOTONIC, as Python's
// time.monotonic_ns) in microseconds, the process id and the step's name.
namespace pictaro::platform {

void LogStep(const char* Name) noexcept;

}  // namespace pictaro::platform
