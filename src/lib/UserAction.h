#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace pictaro {

// Where the reason of a failed user action is shown. The application sets it once at start
// (a message box); until then, and in tests that set none, reasons go to standard error.
using ErrorSink = std::function<void(const QString& Reason)>;
void SetErrorSink(ErrorSink Sink);

// The text a user is shown for Error: its own message, with the system's reason for a
// system error.
QString ErrorText(const std::exception& Error);

// Shows Reason through the sink, once.
void ShowError(const QString& Reason);

// Runs one user action: a hotkey press, a menu item, a list change, a timer tick. Qt does
// not carry exceptions through its event dispatch, so none leaves here: an error is shown
// once and the action ends. Anything the action changed must be put back by its own scope
// guards, which run while the exception unwinds. True when the action ran to its end.
bool RunUserAction(const std::function<void()>& Action) noexcept;

}  // namespace pictaro
