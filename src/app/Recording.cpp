// The recording session: the hotkey starts and stops an MP4 recording of the monitor
// under the pointer or of the region frame's hole, and the window shows it meanwhile.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>

#include "app/Pictaro.h"
#include "capture/Area.h"
#include "capture/Capture.h"
#include "lib/Messages.h"
#include "lib/Update.h"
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
  FRecorder->Output = NewFilename(QStringLiteral("mp4"), Request.Folder);
  if (Request.Area == aRegion)
    FRecorder->Start(*FCapture, [area = FTools.Area] { return area ? area->GetRect() : TRect{}; });
  else
    FRecorder->Start(FCapture->HandleRect(0));
  TmrRec->start();
  FStatus = stRunning;
  undo.done = true;
  FOutcome = {TCaptureOutcome::RecordingStarted, FRecorder->Output};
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
    return;
  }
  const QString film = FRecorder->Output;
  FRecorder.reset();
  ShowRecordingEnded();
  // ffmpeg has ended: the film is whole, or there is none to speak of.
  // No message box tells of a film that was not made: the notification does.
  if (QFileInfo(film).size() > 0)
    emit CaptureDone({TCaptureOutcome::File, film});
  else
    emit CaptureDone({TCaptureOutcome::Failed, RecordingFailedText(film), false});
}

void TFrmPictaro::ShowRecordingEnded() {
  TmrRec->stop();
  ChkArea->setEnabled(true);
  PnlMain->setCurrentIndex(0);
  LvlRecTime->setText(QStringLiteral("00:00:00"));
  setFrameTime(FTools.Area, false, QStringLiteral("[REC] 00:00:00"));
  FStatus = stIdle;
}

void TFrmPictaro::FinishRecording() {
  if (!FRecorder) return;
  FRecorder->Stop();
  FRecorder->WaitForEnd(kFinishMilliseconds);
  FRecorder.reset();
  ShowRecordingEnded();
}
