// The capture controller: what one press of the hotkey does, by the chosen capture area
// and save target.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <functional>
#include <system_error>

#include "app/Application.h"
#include "app/Naming.h"
#include "app/Pictaro.h"
#include "capture/Area.h"
#include "capture/Bitmap.h"
#include "capture/Capture.h"
#include "capture/IExplorer.h"
#include "lib/Messages.h"
#include "lib/Thread.h"
#include "lib/Translate.h"
#include "lib/Update.h"
#include "lib/UserAction.h"
#include "output/Clipboard.h"
#include "output/ImageBox.h"
#include "output/Print.h"
#include "output/Save.h"
#include "platform/Portal.h"
#include "platform/Sound.h"

TCaptureRequest TFrmPictaro::ChosenRequest() const {
  return {ChkArea->currentIndex(), ChkSaveTo->currentIndex(), SavePath};
}

void TFrmPictaro::Start() { Start(ChosenRequest()); }

void TFrmPictaro::Start(const TCaptureRequest& Request) {
  FOutcome = {};
  try {
    const int area = Request.Area;
    if (Request.Target != tMP4 || area == aColor) {
      if (FStatus == stIdle) CaptureStart(Request);
    } else if ((area == aScreen || area == aRegion) && FStatus == stIdle &&
               !pictaro::platform::recordsFrames(FCapture->Desktop())) {
      FOutcome = {TCaptureOutcome::Failed,
                  TranslateText(QStringLiteral("이 데스크톱에서는 아직 녹화할 수 없습니다."))};
      emit CaptureDone(FOutcome);
      ShowInformation(FOutcome.Text);
      return;
    } else if (area == aScreen || area == aRegion) {
      if (FStatus == stIdle)
        RecordStart(Request);
      else if (FStatus == stRunning && IsRecording())
        RecordStop();
    } else {
      FOutcome = {TCaptureOutcome::Failed,
                  TranslateText(QStringLiteral("지원하지 않는 캡쳐영역입니다."))};
      emit CaptureDone(FOutcome);
      ShowInformation(FOutcome.Text);
      return;
    }
  } catch (const std::exception& error) {
    emit CaptureDone({TCaptureOutcome::Failed, pictaro::ErrorText(error)});
    throw;
  }
  // A recording's stop reports once ffmpeg has finished the file.
  if (FOutcome.Kind != TCaptureOutcome::Nothing) emit CaptureDone(FOutcome);
}

void TFrmPictaro::CaptureStart(const TCaptureRequest& Request) {
  FStatus = stRunning;
  // Back to idle however the capture ends, so the next press works again.
  const pictaro::OnExit idle([this] { FStatus = stIdle; });

  if (ChkSound2->isChecked()) PlayCaptureSound();
  const int area = Request.Area;
  TBitmap bitmap;
  if (area == aColor) {
    // The card's text follows the pointer only while the card shows.
    if (!TmrColor->isActive()) TmrColorTimer();
    CaptureColor();
  } else {
    try {
      Capture(bitmap, area);
    } catch (const EWindowGone&) {
      throw pictaro::UserError(WindowGoneText());
    } catch (const pictaro::platform::DesktopRefused&) {
      throw pictaro::UserError(
          TranslateText(QStringLiteral("데스크톱이 화면 캡쳐를 허락하지 않았습니다.")));
    } catch (const pictaro::UserError&) {
      throw;
    } catch (const std::exception& error) {
      throw pictaro::UserError(CaptureFailedText(pictaro::ErrorText(error)));
    }
  }

  // Nothing is written for an empty bitmap (no area chosen, a window of no size).
  if (!bitmap.Empty()) {
    QString path;
    // A file that takes the chosen name before the capture is in place is never
    // overwritten: the capture takes the next free name instead.
    const auto saveFile = [&](const QString& Ext, const std::function<void()>& Save) {
      for (int attempt = 1;; ++attempt) {
        path = NewFilename(Ext, Request.Folder);
        try {
          Save();
          return;
        } catch (const std::system_error& error) {
          if (error.code() != std::errc::file_exists || attempt == 10) throw;
        }
      }
    };
    constexpr TSaveMode keep = TSaveMode::KeepExisting;
    try {
      switch (Request.Target) {
        case tPNG:
          saveFile(QStringLiteral("png"), [&] { SaveAsPNG(bitmap, path, keep); });
          break;
        case tJPG: {
          bool ok = false;
          const int quality = ChkJPG_qual->currentText().toInt(&ok);
          saveFile(QStringLiteral("jpg"), [&] {
            SaveAsJPG(bitmap, path, static_cast<std::uint8_t>(ok ? quality : 90), keep);
          });
          break;
        }
        case tGIF:
          saveFile(QStringLiteral("gif"), [&] { SaveAsGIF(bitmap, path, keep); });
          break;
        case tBMP:
          saveFile(QStringLiteral("bmp"), [&] { SaveAsBMP(bitmap, path, keep); });
          break;
        case tClipboard:
          CopyBitmapToClipboard(bitmap);
          FOutcome = {TCaptureOutcome::Clipboard, {}};
          break;
        case tPrinter:
          // The pixels per inch at which the window is laid out: 96 at 100 % scaling.
          PrintBitmap(bitmap, qRound(96 * devicePixelRatioF()));
          FOutcome = {TCaptureOutcome::Printer, {}};
          break;
        default:
          break;
      }
    } catch (const ENoPrinter&) {
      throw pictaro::UserError(NoPrinterText());
    } catch (const EPrintJob& error) {
      throw pictaro::UserError(PrintFailedText(error.Printer));
    } catch (const EImageTooLarge&) {
      throw pictaro::UserError(GifTooLargeText());
    } catch (const std::system_error& error) {
      throw pictaro::UserError(SaveFailedText(path, error.code()));
    } catch (const pictaro::UserError&) {
      throw;
    } catch (const std::exception& error) {
      throw pictaro::UserError(SaveFailedText(path, pictaro::ErrorText(error)));
    }
    if (!path.isEmpty()) FOutcome = {TCaptureOutcome::File, path};
  }
  if (ChkSound3->isChecked()) PlayCaptureSound();
  if (Request.Target == tUpload && !bitmap.Empty()) CaptureUpload(bitmap);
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
  if (!url.isEmpty() && OpenWebLink(url)) {
    FOutcome = {TCaptureOutcome::Link, url};
    return;
  }
  const QString failed = TranslateText(QStringLiteral("이미지 업로드를 실패하였습니다."));
  FOutcome = {TCaptureOutcome::Failed, failed};
  // The bar stays until the user has read this.
  QMessageBox box(QMessageBox::Critical, TranslateText(windowTitle()), failed, QMessageBox::Ok);
  PrepareMessageBox(box, true);
  box.exec();
}

void TFrmPictaro::Capture(TBitmap& Bitmap, int Area) {
  FCapture->SetShowCursor(ChkMouse->isChecked());
  if ((Area == aActiveWindow || Area == aControl) && !FCapture->Desktop().seesWindows())
    throw pictaro::UserError(TranslateText(
        QStringLiteral("이 데스크톱은 프로그램에게 창의 위치를 알려주지 않아 창이나 컨트롤을 "
                       "캡쳐할 수 없습니다.")));
  switch (Area) {
    case aScreen:
      FCapture->Capture(Bitmap, 0u);
      break;
    case aActiveWindow:
      FCapture->Capture(Bitmap, FCapture->Desktop().activeWindow());
      break;
    case aRegion:
      if (FTools.Area) FCapture->Capture(Bitmap, FTools.Area->GetRect());
      break;
    case aControl:
      FCapture->Capture(Bitmap, FCapture->Desktop().windowAtPointer());
      break;
    case aWebPage:
      if (FTools.Explorer && FTools.Explorer->WB) FCapture->Capture(Bitmap, *FTools.Explorer->WB);
      break;
    default:
      break;
  }
}

QString TFrmPictaro::NewFilename(const QString& Ext) const { return NewFilename(Ext, SavePath); }

QString TFrmPictaro::NewFilename(const QString& Ext, const QString& Folder) const {
  const TNaming mode = ChkAppend1->isChecked()   ? TNaming::Sequential1
                       : ChkAppend3->isChecked() ? TNaming::Sequential2
                                                 : TNaming::DateTime;
  return NewFilenameIn(Folder, mode, Ext, QDateTime::currentDateTime());
}

void TFrmPictaro::PlayCaptureSound() {
  static const QByteArray sound = [] {
    QFile file(QStringLiteral(":/SOUND"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  FSound->Play(std::vector<std::uint8_t>(sound.begin(), sound.end()));
}
