#include "app/Command.h"

#include <QAction>
#include <optional>
#include <utility>

#include "base/StepLog.h"
#include "capture/IExplorer.h"
#include "lib/Translate.h"
#include "lib/TrayIcon.h"
#include "lib/UserAction.h"
#include "lib/Version.h"

namespace {

// The tray item's count down.
constexpr int kMenuDelayMs = 3000;
// A capture chosen from a menu waits until the menu is off the screen.
constexpr int kMenuGoneMs = 250;

TCaptureOutcome failed(const char* Korean) {
  return {TCaptureOutcome::Failed, TranslateText(QString::fromUtf8(Korean))};
}

}  // namespace

TCaptureCommand::TCaptureCommand(TFrmPictaro& Main) : FMain(Main) {
  FCount.setSingleShot(true);
  connect(&FCount, &QTimer::timeout, this, pictaro::UserSlot([this] { CountDown(); }));
  // A recording's film is reported by the recording tick once ffmpeg has finished it;
  // until then the recording runs.
  connect(&FMain, &TFrmPictaro::CaptureDone, this, [this](const TCaptureOutcome& Outcome) {
    if (FFilmWaiters.empty() || FMain.IsRecording()) return;
    if (Outcome.Kind != TCaptureOutcome::File && Outcome.Kind != TCaptureOutcome::Failed &&
        Outcome.Kind != TCaptureOutcome::RecordingUnfinished)
      return;
    for (const TAnswer& answer : std::exchange(FFilmWaiters, {})) Tell(answer, Outcome);
  });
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
      pictaro::platform::LogStep("instance: capture starts");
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
  FMain.SetCountingDown(true);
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
  if (FMain.Tray())
    FMain.Tray()->SetHint(FMain.windowTitle() + QStringLiteral(": ") +
                          TranslateText(QStringLiteral("%1초 후 캡쳐…")).arg(seconds));
  // The next tick when the number shown changes, the last when the time is up.
  FCount.start(static_cast<int>(left - (seconds - 1) * 1000));
}

void TCaptureCommand::EndCount() {
  FCount.stop();
  FMain.SetCountingDown(false);
  // The tooltip the window gives the icon, in the language chosen now.
  if (FMain.Tray())
    FMain.Tray()->SetHint(FMain.windowTitle() + QLatin1Char(' ') +
                          GetAppVersion(QStringLiteral("%d.%d.%d.%d")));
}

void TCaptureCommand::Cancel() {
  if (!Counting()) return;
  const TWaiting capture = std::exchange(FCounted, {});
  EndCount();
  Tell(capture.Answer, failed("캡쳐를 취소했습니다."));
}

void TCaptureCommand::Press(const TWaiting& Capture) {
  // What the window asks for at the moment of the press, with what the command changes.
  TCaptureRequest request = FMain.ChosenRequest();
  const pictaro::CaptureOptions& options = Capture.Options;
  if (options.Area) request.Area = *options.Area;
  if (options.Target) request.Target = *options.Target;
  if (!options.Folder.empty()) request.Folder = QString::fromStdString(options.Folder);
  // The page is captured from the browser window, which the web page area opens.
  if (request.Area == aWebPage && !(FMain.Tools().Explorer && FMain.Tools().Explorer->WB)) {
    Tell(Capture.Answer,
         failed("웹페이지 창이 열려 있지 않습니다. 먼저 웹페이지 캡쳐를 선택하세요."));
    return;
  }

  const bool idle = FMain.Status() == stIdle;
  const bool stops = FMain.Status() == stRunning && FMain.IsRecording() && request.Target == tMP4 &&
                     (request.Area == aScreen || request.Area == aRegion);
  std::optional<TCaptureOutcome> outcome;
  const QMetaObject::Connection listening =
      connect(&FMain, &TFrmPictaro::CaptureDone, this, [&outcome](const TCaptureOutcome& Done) {
        if (!outcome) outcome = Done;
      });
  {
    const pictaro::OnExit stopListening([&listening] { disconnect(listening); });
    // As for the hotkey: a failure is shown by the running instance, once.
    pictaro::RunUserAction([&] { FMain.Start(request); });
  }
  if (outcome)
    Tell(Capture.Answer, *outcome);
  else if (stops && Capture.Answer)
    FFilmWaiters.push_back(Capture.Answer);
  else if (!stops)
    Tell(Capture.Answer, failed(idle ? "캡쳐한 것이 없습니다." : "다른 캡쳐가 진행 중입니다."));
}

void TCaptureCommand::Tell(const TAnswer& Answer, const TCaptureOutcome& Outcome) {
  if (Answer) Answer(Outcome);
}
