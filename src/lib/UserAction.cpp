#include "lib/UserAction.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "lib/Translate.h"

namespace pictaro {

namespace {

ErrorSink& errorSink() {
  static ErrorSink s;
  return s;
}

ErrorSink& noticeSink() {
  static ErrorSink s;
  return s;
}

void show(const ErrorSink& Sink, const QString& Text) noexcept {
  std::fprintf(stderr, "pictaro: %s\n", Text.toLocal8Bit().constData());
  try {
    if (Sink) Sink(Text);
  } catch (...) {
    // A sink that fails (no memory for the box) still must not let the error escape;
    // the reason is on standard error already.
  }
}

}  // namespace

void SetErrorSink(ErrorSink Sink) { errorSink() = std::move(Sink); }

void SetNoticeSink(ErrorSink Sink) { noticeSink() = std::move(Sink); }

QString ErrorText(const std::exception& Error) { return QString::fromUtf8(Error.what()); }

void ShowError(const QString& Reason) { show(errorSink(), Reason); }

void ShowNotice(const QString& Text) { show(noticeSink() ? noticeSink() : errorSink(), Text); }

bool RunUserAction(const std::function<void()>& Action) noexcept {
  try {
    Action();
    return true;
  } catch (const std::exception& error) {
    ShowError(ErrorText(error));
  } catch (...) {
    try {
      ShowError(TranslateText(QStringLiteral("알 수 없는 오류가 발생했습니다.")));
    } catch (...) {
      ShowError(QStringLiteral("Unknown error"));
    }
  }
  return false;
}

}  // namespace pictaro
