// The recording session: the hotkey starts and stops an MP4 recording of the monitor
// under the pointer or of the region frame's hole, and the window shows it meanwhile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "app/Naming.h"
#include "app/Pictaro.h"
#include "base/Posix.h"
#include "capture/Area.h"
#include "capture/Capture.h"
#include "hotkey/HotKey.h"
#include "hotkey/KeyCodes.h"
#include "lib/Config.h"
#include "lib/Messages.h"
#include "lib/ShellOpen.h"
#include "lib/Translate.h"
#include "lib/TrayIcon.h"
#include "lib/UserAction.h"
#include "lib/Version.h"
#include "platform/AtomicFile.h"
#include "platform/wayland/WaylandDesktop.h"
#include "recording/Recorder.h"

namespace {

constexpr int kRecordingCard = 2;
// How long the program, when it must end, waits for ffmpeg to finish the file.
constexpr int kFinishMilliseconds = 5000;

void setFrameTime(TFrmArea* Area, bool Recording, const QString& Text) {
  if (!Area) return;
  Area->LvlRecTime->setStyleSheet(Recording ? QStringLiteral("color: yellow; font-weight: bold;")
                                            : QStringLiteral("color: maroon;"));
  if (!Text.isEmpty()) Area->LvlRecTime->setText(Text);
}

}  // namespace

bool TFrmPictaro::IsRecording() const { return FRecorder != nullptr; }

void TFrmPictaro::RecordStart(const TCaptureRequest& Request) {
  const QString ffmpeg = TRecorder::FindFFmpeg(QCoreApplication::applicationDirPath());
  if (ffmpeg.isEmpty()) {
    ShellOpen(QStringLiteral("https://") + LinkHost() +
              QStringLiteral("/?app=pictaro&msg=ffmpegnotfound"));
    return;
  }
  FStatus = stBusy;
  // A start that fails puts the window back as it was, so the next press works.
  struct Undo {
    TFrmPictaro* window;
    bool done = false;
    ~Undo() {
      if (done) return;
      window->FRecorder.reset();
      window->ShowRecordingEnded();
    }
  } undo{this};

  ChkArea->setEnabled(false);
  PnlMain->setCurrentIndex(kRecordingCard);
  LvlRecTime->setText(QStringLiteral("00:00:00"));
  setFrameTime(FTools.Area, true, QString());
  // Shown now: listing the sound sources can hold the window up before the next paint.
  PnlMain->repaint();

  FRecorder = std::make_unique<TRecorder>();
  FRecorder->Audio = ChkAudio->isChecked();
  FRecorder->Mouse = ChkMouse->isChecked();
  FRecorder->Logging = ChkLog->isChecked();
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
  const TFuncOfRect region = [area = FTools.Area] { return area ? area->GetRect() : TRect{}; };
  if (pictaro::platform::castsScreen(FCapture->Desktop())) {
    // The desktop's leave to share the screen again is kept for the next recording, which
    // then needs no question; each leave is good for one cast, so the new one is kept
    // even when this recording fails after the desktop gave it.
    const QString token = TConfig(kConfigPath).ReadString(QStringLiteral("cast_token"), QString());
    FRecorder->CastToken = token;
    const pictaro::OnExit keep([this, token] {
      if (FRecorder && FRecorder->CastToken != token)
        SaveConfig(QStringLiteral("cast_token"), FRecorder->CastToken);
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
    FRecorder->Start(*FCapture, region);
  } else {
    FRecorder->Start(FCapture->HandleRect(0));
  }
  TmrRec->start();
  FStatus = stRunning;
  undo.done = true;
  FOutcome = {TCaptureOutcome::RecordingStarted, FRecorder->Output};
  FOutcome.HotKey = HotKeyText();
  ShowRecordingInTray(QStringLiteral("00:00:00"));
}

QString TFrmPictaro::HotKeyText() const {
  using namespace pictaro::hotkey;
  if (!FTools.HotKey) return QString();
  const quint16 key = FTools.HotKey->GetHotKey();
  QString text;
  if (key & kCtrl) text += QStringLiteral("Ctrl+");
  if (key & kShift) text += QStringLiteral("Shift+");
  if (key & kAlt) text += QStringLiteral("Alt+");
  return text + KeyListText(key & kKeyMask);
}

void TFrmPictaro::ShowRecordingInTray(const QString& Time) {
  const bool recording = !Time.isEmpty();
  if (MnuStopRecording) MnuStopRecording->setVisible(recording);
  if (!TrayIcon) return;
  TrayIcon->SetRecording(recording);
  const QString hint =
      recording ? windowTitle() + QStringLiteral(": ") + RecordingHintText(Time, HotKeyText())
                : windowTitle() + QLatin1Char(' ') + GetAppVersion(QStringLiteral("%d.%d.%d.%d"));
  if (TrayIcon->Hint() != hint) TrayIcon->SetHint(hint);
}

void TFrmPictaro::RecordStop() {
  if (FRecorder) FRecorder->Stop();
}

void TFrmPictaro::TmrRecTimer() {
  if (!FRecorder) {
    TmrRec->stop();
    return;
  }
  if (FRecorder->IsRunning()) {
    // Hours, minutes and seconds; the hundredths ffmpeg prints are never shown.
    const QString time = FRecorder->RecTime().left(8);
    LvlRecTime->setText(time);
    if (FTools.Area) FTools.Area->LvlRecTime->setText(QStringLiteral("[REC] ") + time);
    ShowRecordingInTray(time);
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
    emit CaptureDone({TCaptureOutcome::File, film});
  } else if (made || end.Forced) {
    const QString text = RecordingUnfinishedText(
        film, RecordingEndText(end.Forced, end.ExitCode, end.ExitSignal), end.Seconds);
    emit CaptureDone({TCaptureOutcome::RecordingUnfinished, text});
    pictaro::ShowError(text);
  } else {
    // ffmpeg that could not record at all (a device it cannot open): the notification
    // tells of it, and the capture command's answer.
    emit CaptureDone({TCaptureOutcome::Failed, RecordingFailedText(film), false});
  }
  ShowRecordingEnded();
}

void TFrmPictaro::ShowRecordingEnded() {
  TmrRec->stop();
  ChkArea->setEnabled(true);
  PnlMain->setCurrentIndex(0);
  LvlRecTime->setText(QStringLiteral("00:00:00"));
  setFrameTime(FTools.Area, false, QStringLiteral("[REC] 00:00:00"));
  ShowRecordingInTray(QString());
  FStatus = stIdle;
}

void TFrmPictaro::FinishRecording() {
  if (!FRecorder) return;
  FRecorder->Stop();
  FRecorder->WaitForEnd(kFinishMilliseconds);
  // Not finished in time: the recorder, as it goes, leaves the film as ffmpeg wrote it,
  // which plays. The user hears of it now, as the program ends.
  const QString cutShort = FRecorder->IsRunning()
                               ? RecordingCutShortText(FRecorder->Output, FRecorder->Copying())
                               : QString();
  FRecorder.reset();
  ShowRecordingEnded();
  if (cutShort.isEmpty()) return;
  // No message box: the program is ending. The notification outlives it, and standard
  // error goes to the session's log.
  std::fprintf(stderr, "pictaro: %s\n", cutShort.toLocal8Bit().constData());
  emit CaptureDone({TCaptureOutcome::RecordingUnfinished, cutShort});
}

void TFrmPictaro::RecoverFilms() {
  const QByteArray folder = QFile::encodeName(SavePath);
  std::vector<QString> copies;
  {
    const pictaro::platform::UniqueDir dir(::opendir(folder.constData()));
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
      const QString name = QFile::decodeName(entry->d_name);
      if (!TRecorder::FilmOfCopy(name).isEmpty()) copies.push_back(name);
    }
  }
  for (const QString& name : copies) {
    const std::string copy = QFile::encodeName(JoinPath(SavePath, name)).toStdString();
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
        ::lstat(QFile::encodeName(JoinPath(SavePath, TRecorder::FilmOfCopy(name))).constData(),
                &film) == 0 &&
        S_ISREG(film.st_mode)) {
      ::unlink(copy.c_str());
      continue;
    }
    for (int attempt = 1; attempt <= 10; ++attempt) {
      const QString target = NewFilename(QStringLiteral("mp4"));
      if (pictaro::platform::renameNoReplace(copy, QFile::encodeName(target).toStdString()) == 0) {
        pictaro::ShowNotice(FilmRecoveredText(target));
        break;
      }
      if (errno != EEXIST) break;
    }
  }
}
