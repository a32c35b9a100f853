#pragma once

#include <functional>

// Runs Proc once on a worker thread and returns when it has ended, while the calling
// (user-interface) thread goes on handling its events: windows repaint, menus open, timers
// tick and, nested in this call, other user actions run. An exception out of Proc ends
// the wait like a normal return; the caller learns of the failure from what Proc did or
// did not store.
void Wait(const std::function<void()>& Proc);
