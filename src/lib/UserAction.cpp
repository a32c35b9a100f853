#include "lib/UserAction.h"

#include <cstdio>
#include <system_error>
#include <utility>

namespace pictaro {

namespace {

ErrorSink& sink() {
  static ErrorSink s;
  return s;
}

}  // namespace

void SetErrorSink(ErrorSink Sink) { sink() = std::move(Sink); }

QString ErrorText(const std::exception& Error) { return QString::fromUtf8(Error.what()); }

void ShowError(const QString& Reason) {
  try {
    if (sink()) {
      sink()(Reason);
      return;
    }
  } catch (...) {
    // A sink that fails (no memory for the box) still must not let the error escape.
  }
  std::fprintf(stderr, "pictaro: %s\n", Reason.toLocal8Bit().constData());
}

bool RunUserAction(const std::function<void()>& Action) noexcept {
  try {
    Action();
    return true;
  } catch (const std::exception& error) {
    ShowError(ErrorText(error));
  } catch (...) {
    ShowError(QStringLiteral("Unknown error"));
  }
  return false;
}

}  // namespace pictaro
