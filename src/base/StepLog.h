#pragma once

// Timestamps of the steps a capture goes through, on both sides of the instance socket,
// for a benchmark that asks where the time between a command and its file goes. Off
// unless PICTARO_STEP_LOG names a file when the process starts; each step is then one
// line appended to it in one write: the monotonic clock (CLOCK_MONOTONIC, as Python's
// time.monotonic_ns) in microseconds, the process id and the step's name.
//
// The steps are taken at the few places a capture passes whatever starts it, and nowhere
// else: the command's main ("command: main", "command: exit"), its call to the instance
// ("command: request sent", "command: answer read"), the instance's handling of a request
// ("instance: request read", "instance: answer ready"), the capture itself ("capture:
// press", "capture: frozen", "capture: grabbed", "capture: file closed") and the overlay
// ("overlay: shown", "overlay: painted" once per monitor). bench/capture-command and
// bench/annotate read them by these names.
namespace pictaro::platform {

void LogStep(const char* Name) noexcept;

}  // namespace pictaro::platform
