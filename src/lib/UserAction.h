#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

namespace pictaro {

// Where the reason of a failed user action is shown. The application sets it once at start
// (a message box); until then, and in tests that set none, reasons go to standard error.
using ErrorSink = std::function<void(const QString& Reason)>;
void SetErrorSink(ErrorSink Sink);
// Where notices go: something the user should know that stopped nothing (a setting that
// fell back to its default, settings kept in memory only).
void SetNoticeSink(ErrorSink Sink);

// A failure whose message is written for the user, already in the user's language.
class UserError : public std::runtime_error {
 public:
  explicit UserError(const QString& Text) : std::runtime_error(Text.toStdString()) {}
};

// The text a user is shown for Error: its own message, with the system's reason for a
// system error.
QString ErrorText(const std::exception& Error);

// Shows Reason through the sink, once. Every reason is also written to standard error,
// for whoever started the program from a terminal or reads its log.
void ShowError(const QString& Reason);
void ShowNotice(const QString& Text);

// Runs one user action: a hotkey press, a menu item, a list change, a timer tick. Qt does
// not carry exceptions through its event dispatch, so none leaves here: an error is shown
// once and the action ends. Anything the action changed must be put back by its own scope
// guards, which run while the exception unwinds. True when the action ran to its end.
bool RunUserAction(const std::function<void()>& Action) noexcept;

// A slot that runs Action as a user action: connect(item, &QAction::triggered, this,
// UserSlot([this] { ... })).
template <class F>
auto UserSlot(F Action) {
  return [Action = std::move(Action)] { RunUserAction(Action); };
}

// A timer's slot: a tick that fails stops the timer (Stop), so that its reason is shown
// once and not ten times a second.
template <class F, class G>
auto TimerSlot(F Action, G Stop) {
  return [Action = std::move(Action), Stop = std::move(Stop)] {
    if (!RunUserAction(Action)) Stop();
  };
}

// Runs Undo when the scope ends, however it ends: puts back state an action changed.
template <class F>
class OnExit {
 public:
  explicit OnExit(F Undo) : Undo_(std::move(Undo)) {}
  ~OnExit() { Undo_(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  F Undo_;
};

}  // namespace pictaro
