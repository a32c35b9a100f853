// The capture session: what one press does, from whichever place it comes.
#include "app/Session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "app/Annotate.h"
#include "app/Application.h"
#include "app/ColorText.h"
#include "app/Links.h"
#include "app/Naming.h"
#include "base/Posix.h"
#include "capture/Capture.h"
#include "lib/Config.h"
#include "lib/Messages.h"
#include "lib/ShellOpen.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"
#include "output/Clipboard.h"
#include "platform/AtomicFile.h"
#include "platform/Desktop.h"
#include "platform/Sound.h"
#include "recording/Recorder.h"

namespace {

// How long the program, when it must end, waits for ffmpeg to finish the file.
constexpr int kFinishMilliseconds = 5000;

TCaptureOutcome failed(const char* Korean) {
  return {TCaptureOutcome::Failed, TranslateText(QString::fromUtf8(Korean))};
}

// Whether a press for a film with Request stops the recording that runs.
bool recordsFilm(const TCaptureRequest& Request) {
  return Request.Target == tMP4 && (Request.Area == aScreen || Request.Area == aRegion);
}

}  // namespace

TCaptureSession::TCaptureSession(std::unique_ptr<TCapture> Grabber, TSessionHooks Hooks)
    : FGrabber(std::move(Grabber)),
      FHooks(std::move(Hooks)),
      FController(*FGrabber, {}),
      FSound(std::make_unique<pictaro::platform::SoundPlayer>()) {
  TControllerHooks hooks;
  hooks.Region = FHooks.Region;
  hooks.Browser = FHooks.Browser;
  // The overlay: the user chooses the part of the frozen screen and marks it up.
  hooks.Select = [this](TCaptureRequest& Request) {
    return SelectAndAnnotate(FGrabber->Desktop(), Request);
  };
  hooks.PrintDpi = FHooks.PrintDpi;
  hooks.PlaySound = [this] { PlaySound(); };
  FController = TCaptureController(*FGrabber, std::move(hooks));
  FRecTimer.setInterval(100);
  connect(&FRecTimer, &QTimer::timeout, this,
          [this] { pictaro::RunUserAction([this] { RecordTick(); }); });
}

TCaptureSession::~TCaptureSession() = default;

void TCaptureSession::SetGrabber(std::unique_ptr<TCapture> Grabber) {
  FGrabber = std::move(Grabber);
  FController.SetGrabber(*FGrabber);
}

TCaptureRequest TCaptureSession::Chosen() const {
  return FHooks.Chosen ? FHooks.Chosen() : TCaptureRequest{};
}

bool TCaptureSession::BrowserOpen() const { return FHooks.Browser && FHooks.Browser(); }

void TCaptureSession::Press() { Press(Chosen()); }

void TCaptureSession::Press(const TCaptureRequest& Request, const TAnswer& Answer) {
  const auto announce = [this, &Answer](const TCaptureOutcome& Outcome) {
    emit CaptureDone(Outcome);
    if (Answer) Answer(Outcome);
  };
  const bool film = Request.Target == tMP4 && Request.Area != aColor;
  if (film && !recordsFilm(Request)) {
    const TCaptureOutcome refused = failed("지원하지 않는 캡쳐영역입니다.");
    announce(refused);
    ShowInformation(refused.Text);
    return;
  }
  const bool idle = FStatus == stIdle;
  const bool stops = film && FStatus == stRunning && IsRecording();
  TCaptureOutcome outcome;
  try {
    if (!film)
      outcome = idle ? CaptureStart(Request) : TCaptureOutcome{};
    else if (idle)
      outcome = RecordStart(Request);
    else if (stops)
      RecordStop();
  } catch (const std::exception& error) {
    announce({TCaptureOutcome::Failed, pictaro::ErrorText(error)});
    throw;
  }
  if (outcome.Kind != TCaptureOutcome::Nothing)
    announce(outcome);
  else if (stops && Answer)
    FFilmWaiters.push_back(Answer);  // told once ffmpeg has finished the film
  else if (!stops && Answer)
    Answer(failed(idle ? "캡쳐한 것이 없습니다." : "다른 캡쳐가 진행 중입니다."));
}

TCaptureOutcome TCaptureSession::CaptureStart(const TCaptureRequest& Request) {
  FStatus = stRunning;
  // Back to idle however the capture ends, so the next press works again.
  const pictaro::OnExit idle([this] { FStatus = stIdle; });
  if (Request.Area != aColor) return FController.Capture(Request);
  if (Request.Sound == TCaptureSound::Before) PlaySound();
  const TCaptureOutcome outcome = TakeColor(true);
  if (Request.Sound == TCaptureSound::After) PlaySound();
  return outcome;
}

TCaptureOutcome TCaptureSession::TakeColor(bool Fresh) {
  // What the card shows is what the user saw when pressing the key; a fresh reading
  // could differ from it.
  QString text = FHooks.ShownColor ? FHooks.ShownColor(Fresh) : QString();
  // Where the program cannot read the screen itself, the desktop lets the user pick.
  bool picked = false;
  if (pictaro::platform::Desktop& desktop = FGrabber->Desktop(); desktop.picksColors()) {
    std::optional<std::uint32_t> colour;
    try {
      colour = desktop.pickColor();
    } catch (const pictaro::platform::DesktopFailed&) {
      throw pictaro::UserError(TranslateText(
          QStringLiteral("이 데스크톱은 프로그램에 색상 선택 도구를 제공하지 않습니다.")));
    }
    if (!colour) return {};  // the user cancelled the picking
    text = ColorToText(*colour);
    picked = true;
  }
  if (!TextToColor(text)) {
    const QString reason =
        TranslateText(QStringLiteral("마우스 포인터 아래의 색상을 읽을 수 없습니다."));
    pictaro::ShowError(reason);
    return {TCaptureOutcome::Failed, reason};
  }
  if (FHooks.ColorTaken) FHooks.ColorTaken(text, picked);
  CopyTextToClipboard(text);
  return {TCaptureOutcome::Color, text};
}

QString TCaptureSession::NewFilename(const QString& Ext, const QString& Folder) const {
  return NewFilenameIn(Folder, Chosen().Naming, Ext, QDateTime::currentDateTime());
}

void TCaptureSession::PlaySound() {
  static const QByteArray sound = [] {
    QFile file(QStringLiteral(":/SOUND"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  FSound->Play(std::vector<std::uint8_t>(sound.begin(), sound.end()));
}

void TCaptureSession::ShowRecording(TRecordingShown What, const QString& Time) {
  if (FHooks.ShowRecording) FHooks.ShowRecording(What, Time);
}

void TCaptureSession::ShowEnded() {
  FRecTimer.stop();
  ShowRecording(TRecordingShown::Ended);
  FStatus = stIdle;
}

TCaptureOutcome TCaptureSession::RecordStart(const TCaptureRequest& Request) {
  const QString ffmpeg = TRecorder::FindFFmpeg(QCoreApplication::applicationDirPath());
  if (ffmpeg.isEmpty()) {
    ShellOpen(QStringLiteral("https://") + LinkHost() +
              QStringLiteral("/?app=pictaro&msg=ffmpegnotfound"));
    return {};
  }
  FStatus = stBusy;
  // A start that fails puts everything back as it was, so the next press works.
  bool started = false;
  const pictaro::OnExit undo([this, &started] {
    if (started) return;
    FRecorder.reset();
    ShowEnded();
  });
  ShowRecording(TRecordingShown::Starting);

  FRecorder = std::make_unique<TRecorder>();
  FRecorder->Audio = Request.Audio;
  FRecorder->Mouse = Request.Cursor;
  FRecorder->Logging = Request.RecordLog;
  FRecorder->FFMpeg = ffmpeg;
  // The film takes the next free name, created here so that nothing else can take it; a
  // name taken meanwhile is passed over.
  for (int attempt = 1;; ++attempt) {
    const QString path = NewFilename(QStringLiteral("mp4"), Request.Folder);
    try {
      FRecorder->Claim(path);
      break;
    } catch (const std::system_error& error) {
      if (error.code() == std::errc::file_exists && attempt < 10) continue;
      throw pictaro::UserError(SaveFailedText(path, error.code()));
    }
  }
  const TFuncOfRect region = [this] {
    const std::optional<TRect> hole = FHooks.Region ? FHooks.Region() : std::nullopt;
    return hole ? *hole : TRect{};
  };
  if (FGrabber->Desktop().castsScreen()) {
    // The desktop's leave to share the screen again is kept for the next recording, which
    // then needs no question; each leave is good for one cast, so the new one is kept
    // even when this recording fails after the desktop gave it.
    const QString token = TConfig(kConfigPath).ReadString(QStringLiteral("cast_token"), QString());
    FRecorder->CastToken = token;
    const pictaro::OnExit keep([this, token] {
      if (FRecorder && FRecorder->CastToken != token)
        TConfig(kConfigPath).WriteString(QStringLiteral("cast_token"), FRecorder->CastToken);
    });
    try {
      FRecorder->StartCast(Request.Area == aRegion ? region : TFuncOfRect());
    } catch (const pictaro::platform::DesktopRefused&) {
      throw pictaro::UserError(
          TranslateText(QStringLiteral("데스크톱이 화면 녹화를 허락하지 않았습니다.")));
    } catch (const pictaro::platform::DesktopFailed&) {
      throw pictaro::UserError(TranslateText(
          QStringLiteral("데스크톱이 화면 공유를 시작하지 못해 화면을 녹화할 수 없습니다.")));
    }
  } else if (Request.Area == aRegion) {
    FRecorder->Start(*FGrabber, region);
  } else {
    FRecorder->Start(FGrabber->HandleRect(0));
  }
  FRecTimer.start();
  FStatus = stRunning;
  started = true;
  TCaptureOutcome outcome{TCaptureOutcome::RecordingStarted, FRecorder->Output};
  outcome.HotKey = FHooks.HotKeyText ? FHooks.HotKeyText() : QString();
  ShowRecording(TRecordingShown::Running, QStringLiteral("00:00:00"));
  return outcome;
}

void TCaptureSession::RecordStop() {
  if (FRecorder) FRecorder->Stop();
}

void TCaptureSession::RecordTick() {
  if (!FRecorder) {
    FRecTimer.stop();
    return;
  }
  if (FRecorder->IsRunning()) {
    // Hours, minutes and seconds; the hundredths ffmpeg prints are never shown.
    ShowRecording(TRecordingShown::Running, FRecorder->RecTime().left(8));
    return;
  }
  const QString film = FRecorder->Output;
  const TRecordEnd end = FRecorder->End();
  FRecorder.reset();
  // ffmpeg has ended, and what it left was made an ordinary film or read for what plays.
  // The user hears of a film that did not finish before the next press can start another.
  const QFileInfo file(film);
  const bool made = file.isFile() && file.size() > 0;
  if (end.Finished && made) {
    Ended({TCaptureOutcome::File, film});
  } else if (made || end.Forced) {
    const QString text = RecordingUnfinishedText(
        film, RecordingEndText(end.Forced, end.ExitCode, end.ExitSignal), end.Seconds);
    Ended({TCaptureOutcome::RecordingUnfinished, text});
    pictaro::ShowError(text);
  } else {
    // ffmpeg that could not record at all (a device it cannot open): the notification
    // tells of it, and the capture command's answer.
    Ended({TCaptureOutcome::Failed, RecordingFailedText(film), false});
  }
  ShowEnded();
}

void TCaptureSession::Ended(const TCaptureOutcome& Outcome) {
  emit CaptureDone(Outcome);
  for (const TAnswer& answer : std::exchange(FFilmWaiters, {})) answer(Outcome);
}

void TCaptureSession::FinishRecording() {
  if (!FRecorder) return;
  FRecorder->Stop();
  FRecorder->WaitForEnd(kFinishMilliseconds);
  // Not finished in time: the recorder, as it goes, leaves the film as ffmpeg wrote it,
  // which plays. The user hears of it now, as the program ends.
  const QString cutShort = FRecorder->IsRunning()
                               ? RecordingCutShortText(FRecorder->Output, FRecorder->Copying())
                               : QString();
  FRecorder.reset();
  ShowEnded();
  if (cutShort.isEmpty()) return;
  // No message box: the program is ending. The notification outlives it, and standard
  // error goes to the session's log.
  std::fprintf(stderr, "pictaro: %s\n", cutShort.toLocal8Bit().constData());
  Ended({TCaptureOutcome::RecordingUnfinished, cutShort});
}

void TCaptureSession::RecoverFilms() {
  const QString folder = Chosen().Folder;
  std::vector<QString> copies;
  {
    const pictaro::platform::UniqueDir dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
      const QString name = QFile::decodeName(entry->d_name);
      if (!TRecorder::FilmOfCopy(name).isEmpty()) copies.push_back(name);
    }
  }
  for (const QString& name : copies) {
    const std::string copy = QFile::encodeName(JoinPath(folder, name)).toStdString();
    // Only a plain file of this user's, never one a link leads to.
    const pictaro::platform::UniqueFd fd(
        ::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held {};
    if (!fd || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::getuid())
      continue;
    // A copy cut off before its index does not play; the film it was made of, beside it,
    // holds all of it.
    struct stat film {};
    if (!TRecorder::HasIndex(fd.get()) &&
        ::lstat(QFile::encodeName(JoinPath(folder, TRecorder::FilmOfCopy(name))).constData(),
                &film) == 0 &&
        S_ISREG(film.st_mode)) {
      ::unlink(copy.c_str());
      continue;
    }
    for (int attempt = 1; attempt <= 10; ++attempt) {
      const QString target = NewFilename(QStringLiteral("mp4"), folder);
      if (pictaro::platform::renameNoReplace(copy, QFile::encodeName(target).toStdString()) == 0) {
        pictaro::ShowNotice(FilmRecoveredText(target));
        break;
      }
      if (errno != EEXIST) break;
    }
  }
}
