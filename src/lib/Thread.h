#pragma once

#include <functional>

// Runs Proc once on a worker thread and returns when it has ended, while the calling
// (user-interface) thread goes on handling its events: windows repaint, menus open, timers
// tick and, nested in this call, other user actions run. An exception out of Proc ends
// the wait like a normal return; the caller learns of the failure from what Proc did or
// did not store.
//
// When the application is told to exit meanwhile (which ends every event loop at once),
// Cancel, when given, is called so that Proc can stop early; the wait still lasts until
// Proc has ended, and returns false: the program is closing, and what Proc leaves is not
// to be acted on. True when Proc ended on its own.
bool Wait(const std::function<void()>& Proc, const std::function<void()>& Cancel = {});
