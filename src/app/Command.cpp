#include "app/Command.h"

#include <utility>

#include "app/Session.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"

namespace {

// The tray item's count down.
constexpr int kMenuDelayMs = 3000;
// A capture chosen from a menu waits until the menu is off the screen.
constexpr int kMenuGoneMs = 250;

TCaptureOutcome failed(const char* Korean) {
  return {TCaptureOutcome::Failed, TranslateText(QString::fromUtf8(Korean))};
}

}  // namespace

TCaptureCommand::TCaptureCommand(TCaptureSession& Session,
                                 std::function<void(int Seconds)> ShowCount)
    : FSession(Session), FShowCount(std::move(ShowCount)) {
  FCount.setSingleShot(true);
  connect(&FCount, &QTimer::timeout, this, pictaro::UserSlot([this] { CountDown(); }));
}

TCaptureCommand::~TCaptureCommand() = default;

void TCaptureCommand::SetReady() {
  FReady = true;
  for (TWaiting& capture : std::exchange(FEarly, {})) Start(std::move(capture));
}

void TCaptureCommand::Run(const pictaro::CaptureOptions& Options, TAnswer Answer) {
  TWaiting capture{Options, std::move(Answer)};
  if (FReady)
    Start(std::move(capture));
  else
    FEarly.push_back(std::move(capture));
}

void TCaptureCommand::RunEncoded(const std::string& Payload, TAnswer Answer) {
  const std::optional<pictaro::CaptureOptions> options = pictaro::DecodeCaptureOptions(Payload);
  if (!options) {
    Tell(Answer, failed("잘못된 캡쳐 요청입니다."));
    return;
  }
  Run(*options, std::move(Answer));
}

void TCaptureCommand::CaptureNowClick() {
  QTimer::singleShot(kMenuGoneMs, this, [this] { Run({}, {}); });
}

void TCaptureCommand::CaptureSelectClick() {
  pictaro::CaptureOptions options;
  options.Area = aSelect;
  QTimer::singleShot(kMenuGoneMs, this, [this, options] { Run(options, {}); });
}

void TCaptureCommand::CaptureDelayedClick() {
  if (Counting()) {
    Cancel();
    return;
  }
  pictaro::CaptureOptions options;
  options.DelayMs = kMenuDelayMs;
  Run(options, {});
}

void TCaptureCommand::Start(TWaiting Capture) {
  if (Capture.Options.DelayMs <= 0) {
    // Once the request's own handling has returned: a capture can show windows and wait.
    QTimer::singleShot(0, this, [this, Capture = std::move(Capture)] {
      pictaro::RunUserAction([&] { Press(Capture); });
    });
    return;
  }
  if (Counting()) {
    Tell(Capture.Answer, failed("이미 다른 캡쳐를 기다리는 중입니다."));
    return;
  }
  FCounted = std::move(Capture);
  FCountClock.start();
  CountDown();
}

void TCaptureCommand::CountDown() {
  const qint64 left = FCounted.Options.DelayMs - FCountClock.elapsed();
  if (left <= 0) {
    const TWaiting capture = std::exchange(FCounted, {});
    EndCount();
    Press(capture);
    return;
  }
  const qint64 seconds = (left + 999) / 1000;
  if (FShowCount) FShowCount(static_cast<int>(seconds));
  // The next tick when the number shown changes, the last when the time is up.
  FCount.start(static_cast<int>(left - (seconds - 1) * 1000));
}

void TCaptureCommand::EndCount() {
  FCount.stop();
  if (FShowCount) FShowCount(0);
}

void TCaptureCommand::Cancel() {
  if (!Counting()) return;
  const TWaiting capture = std::exchange(FCounted, {});
  EndCount();
  Tell(capture.Answer, failed("캡쳐를 취소했습니다."));
}

void TCaptureCommand::Press(const TWaiting& Capture) {
  // What the window asks for at the moment of the press, with what the command changes.
  TCaptureRequest request = FSession.Chosen();
  const pictaro::CaptureOptions& options = Capture.Options;
  if (options.Area) request.Area = *options.Area;
  if (options.Target) request.Target = *options.Target;
  if (!options.Folder.empty()) request.Folder = QString::fromStdString(options.Folder);
  // The page is captured from the browser window, which the web page area opens.
  if (request.Area == aWebPage && !FSession.BrowserOpen()) {
    Tell(Capture.Answer,
         failed("웹페이지 창이 열려 있지 않습니다. 먼저 웹페이지 캡쳐를 선택하세요."));
    return;
  }
  // As for the hotkey: a failure is shown by the running instance, once.
  pictaro::RunUserAction([&] { FSession.Press(request, Capture.Answer); });
}

void TCaptureCommand::Tell(const TAnswer& Answer, const TCaptureOutcome& Outcome) {
  if (Answer) Answer(Outcome);
}
