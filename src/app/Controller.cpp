// The capture controller: what one press of the hotkey does, by the chosen capture area
// and save target.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <atomic>

#include "app/Application.h"
#include "app/Naming.h"
#include "app/Pictaro.h"
#include "capture/Area.h"
#include "capture/Bitmap.h"
#include "capture/Capture.h"
#include "capture/IExplorer.h"
#include "lib/Thread.h"
#include "lib/Translate.h"
#include "lib/Update.h"
#include "output/Clipboard.h"
#include "output/ImageBox.h"
#include "output/Print.h"
#include "output/Save.h"
#include "platform/Sound.h"
#include "platform/WindowManager.h"

namespace {

enum Area { aScreen = 0, aRegion = 1, aActiveWindow = 2, aControl = 3, aWebPage = 4, aColor = 5 };
enum Target {
  tPNG = 0,
  tJPG = 1,
  tGIF = 2,
  tBMP = 3,
  tMP4 = 4,
  tClipboard = 5,
  tUpload = 6,
  tPrinter = 7
};

}  // namespace

void TFrmPictaro::Start() {
  const int area = ChkArea->currentIndex();
  if (ChkSaveTo->currentIndex() != tMP4 || area == aColor) {
    if (FStatus == stIdle) CaptureStart();
    return;
  }
  if (area == aScreen || area == aRegion) {
    if (FStatus == stIdle)
      RecordStart();
    else if (FStatus == stRunning && IsRecording())
      RecordStop();
    return;
  }
  ShowInformation(TranslateText(QStringLiteral("지원하지 않는 캡쳐영역입니다.")));
}

void TFrmPictaro::CaptureStart() {
  FStatus = stRunning;
  // Back to idle however the capture ends, so the next press works again.
  struct Idle {
    TStatus& status;
    ~Idle() { status = stIdle; }
  } idle{FStatus};

  if (ChkSound2->isChecked()) PlayCaptureSound();
  const int area = ChkArea->currentIndex();
  TBitmap bitmap;
  if (area == aColor)
    CaptureColor();
  else
    Capture(bitmap);

  // Nothing is written for an empty bitmap (no area chosen, a window of no size).
  if (!bitmap.Empty()) {
    switch (ChkSaveTo->currentIndex()) {
      case tPNG:
        SaveAsPNG(bitmap, NewFilename(QStringLiteral("png")));
        break;
      case tJPG: {
        bool ok = false;
        const int quality = ChkJPG_qual->currentText().toInt(&ok);
        SaveAsJPG(bitmap, NewFilename(QStringLiteral("jpg")),
                  static_cast<std::uint8_t>(ok ? quality : 90));
        break;
      }
      case tGIF:
        SaveAsGIF(bitmap, NewFilename(QStringLiteral("gif")));
        break;
      case tBMP:
        SaveAsBMP(bitmap, NewFilename(QStringLiteral("bmp")));
        break;
      case tClipboard:
        CopyBitmapToClipboard(bitmap);
        break;
      case tPrinter:
        // The pixels per inch at which the window is laid out: 96 at 100 % scaling.
        PrintBitmap(bitmap, qRound(96 * devicePixelRatioF()));
        break;
      default:
        break;
    }
  }
  if (ChkSound3->isChecked()) PlayCaptureSound();
  if (ChkSaveTo->currentIndex() == tUpload && !bitmap.Empty()) CaptureUpload(bitmap);
}

void TFrmPictaro::CaptureUpload(const TBitmap& Bitmap) {
  // The status stays stRunning throughout, so presses of the hotkey meanwhile do nothing.
  QString url;
  TProgressForm progress(TranslateText(QStringLiteral("업로드 중입니다.")));
  std::atomic<bool> cancelled = false;
  const bool whole = Wait(
      [&] {
        UploadImage(
            Bitmap,
            [&progress](std::size_t Position, std::size_t Total) {
              progress.Report(Position, Total);
            },
            url, &cancelled);
      },
      [&] { cancelled = true; });
  // The program is closing: it does not wait out a slow store, and opens nothing.
  if (!whole) return;
  if (!url.isEmpty() && OpenWebLink(url)) return;
  // The bar stays until the user has read this.
  QMessageBox box(QMessageBox::Critical, TranslateText(windowTitle()),
                  TranslateText(QStringLiteral("이미지 업로드를 실패하였습니다.")),
                  QMessageBox::Ok);
  PrepareMessageBox(box, true);
  box.exec();
}

void TFrmPictaro::Capture(TBitmap& Bitmap) {
  FCapture->SetShowCursor(ChkMouse->isChecked());
  switch (ChkArea->currentIndex()) {
    case aScreen:
      FCapture->Capture(Bitmap, 0u);
      break;
    case aActiveWindow:
      FCapture->Capture(Bitmap, pictaro::platform::activeWindow());
      break;
    case aRegion:
      if (FrmArea) FCapture->Capture(Bitmap, FrmArea->GetRect());
      break;
    case aControl:
      FCapture->Capture(Bitmap, pictaro::platform::windowAtPointer());
      break;
    case aWebPage:
      if (FrmIExplorer && FrmIExplorer->WB) FCapture->Capture(Bitmap, *FrmIExplorer->WB);
      break;
    default:
      break;
  }
}

QString TFrmPictaro::NewFilename(const QString& Ext) const {
  const TNaming mode = ChkAppend1->isChecked()   ? TNaming::Sequential1
                       : ChkAppend3->isChecked() ? TNaming::Sequential2
                                                 : TNaming::DateTime;
  return NewFilenameIn(SavePath, mode, Ext, QDateTime::currentDateTime());
}

void TFrmPictaro::PlayCaptureSound() {
  static const QByteArray sound = [] {
    QFile file(QStringLiteral(":/SOUND"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  FSound->Play(std::vector<std::uint8_t>(sound.begin(), sound.end()));
}
