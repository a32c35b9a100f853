// The capture controller: what one press of the hotkey does, by the chosen capture area
// and save target.
#include "app/Controller.h"

#include <malloc.h>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>

#include "annotate/Render.h"
#include "app/Annotate.h"
#include "app/Naming.h"
#include "base/StepLog.h"
#include "capture/Area.h"
#include "capture/Bitmap.h"
#include "capture/Capture.h"
#include "capture/IExplorer.h"
#include "lib/HugeMemory.h"
#include "lib/MessageBox.h"
#include "lib/Messages.h"
#include "lib/Thread.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"
#include "lib/WebLink.h"
#include "output/Clipboard.h"
#include "output/ImageBox.h"
#include "output/Print.h"
#include "output/Save.h"
#include "platform/Desktop.h"
#include "platform/Sound.h"

namespace {

// The picture Qt draws from: the grab's rows copied in one pass with the fourth byte set,
// since Qt takes it as alpha and the picture must be opaque for every drawing.
std::shared_ptr<const QImage> frozenCopy(const std::uint8_t* Rows, std::size_t Stride, int Width,
                                         int Height) {
  const std::size_t rowBytes = static_cast<std::size_t>(Width) * 4;
  // Whole pages, as huge pages where the system gives them: inside a virtual machine the
  // faults of 4 KiB pages (about 20 us each on the test machine, 4000 for two monitors)
  // took longer than all the rest from the press to the overlay.
  std::unique_ptr<THugeMemory> memory =
      THugeMemory::Map(rowBytes * static_cast<std::size_t>(Height));
  if (!memory) throw std::bad_alloc();
  std::uint8_t* const pixels = memory->Data();
  for (int y = 0; y < Height; ++y) {
    const auto* from = Rows + Stride * static_cast<std::size_t>(y);
    auto* to = pixels + rowBytes * static_cast<std::size_t>(y);
    for (int x = 0; x < Width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, from + 4 * x, 4);
      pixel |= 0xFF000000u;
      std::memcpy(to + 4 * x, &pixel, 4);
    }
  }
  // Given back whole when the picture goes.
  THugeMemory* const owned = memory.release();
  return std::make_shared<const QImage>(
      pixels, Width, Height, static_cast<qsizetype>(rowBytes), QImage::Format_RGB32,
      [](void* Memory) { delete static_cast<THugeMemory*>(Memory); }, owned);
}

}  // namespace

TCaptureController::TCaptureController(TCapture& Grabber, TControllerHooks Hooks)
    : FGrabber(&Grabber), FHooks(std::move(Hooks)) {}

std::shared_ptr<const QImage> TCaptureController::Freeze(bool Cursor) {
  FGrabber->SetShowCursor(Cursor);
  const pictaro::platform::ScreenBox root = FGrabber->Desktop().root();
  const TRect whole{root.x, root.y, root.x + root.width, root.y + root.height};
  std::size_t stride = 0;
  // Copied once, from where the grab left the pixels.
  if (const std::uint8_t* grabbed = FGrabber->Grab(whole, stride)) {
    return frozenCopy(grabbed, stride, whole.Width(), whole.Height());
  }
  TBitmap bitmap;
  FGrabber->Capture(bitmap, whole);
  if (bitmap.Empty()) throw std::runtime_error("The screen has no pixels to show");
  return frozenCopy(bitmap.Pixels.get(), bitmap.Stride, bitmap.Width, bitmap.Height);
}

void TCaptureController::Grab(TBitmap& Bitmap, const TCaptureRequest& Request) {
  FGrabber->SetShowCursor(Request.Cursor);
  pictaro::platform::Desktop& desktop = FGrabber->Desktop();
  // A desktop that tells no program where windows are may still hand over its active
  // window's picture itself.
  if (Request.Area == aActiveWindow && !desktop.seesWindows())
    if (const auto window = desktop.grabActiveWindow(Request.Cursor)) {
      Bitmap.CopyRows(window->data, window->stride, window->box.width, window->box.height);
      return;
    }
  if ((Request.Area == aActiveWindow || Request.Area == aControl) && !desktop.seesWindows())
    throw pictaro::UserError(TranslateText(
        QStringLiteral("이 데스크톱은 프로그램에게 창의 위치를 알려주지 않아 창이나 컨트롤을 "
                       "캡쳐할 수 없습니다.")));
  switch (Request.Area) {
    case aScreen:
      FGrabber->Capture(Bitmap, 0u);
      break;
    case aActiveWindow:
      FGrabber->Capture(Bitmap, FGrabber->Desktop().activeWindow());
      break;
    case aRegion:
      if (const std::optional<TRect> hole = FHooks.Region ? FHooks.Region() : std::nullopt)
        FGrabber->Capture(Bitmap, *hole);
      break;
    case aControl:
      FGrabber->Capture(Bitmap, FGrabber->Desktop().windowAtPointer());
      break;
    case aWebPage:
      if (TWebBrowser* browser = FHooks.Browser ? FHooks.Browser() : nullptr)
        FGrabber->Capture(Bitmap, *browser);
      break;
    case aSelect:
      if (Request.Picture && !Request.Selection.isEmpty()) {
        // A rendered selection as the writers take it: the same B, G, R, X rows.
        const QImage selection =
            RenderSelection(*Request.Picture, Request.Marks, Request.Selection);
        Bitmap.CopyRows(selection.constBits(), static_cast<std::size_t>(selection.bytesPerLine()),
                        selection.width(), selection.height());
      }
      break;
    default:
      break;
  }
}

TCaptureOutcome TCaptureController::Capture(TCaptureRequest Request) {
  // Where no program may place a window at a screen position, no frame can show the
  // region: the user chooses it on the frozen screen instead.
  if (Request.Area == aRegion && !FGrabber->Desktop().placesWindows()) Request.Area = aSelect;
  pictaro::platform::LogStep("capture: press");
  if (Request.Sound == TCaptureSound::Before && FHooks.PlaySound) FHooks.PlaySound();
  TBitmap bitmap;
  // The frozen screen's memory goes back to the system when the capture is done with it:
  // after the first large block it frees, glibc keeps such blocks in its heap, and every
  // use of the overlay would leave a screen's worth more behind.
  const pictaro::OnExit release([&Request, frozen = Request.Area == aSelect && !Request.Picture] {
    if (!frozen) return;
    Request.Picture.reset();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
  });
  try {
    if (Request.Area == aSelect && !Request.Picture) {
      Request.Picture = Freeze(Request.Cursor);
      pictaro::platform::LogStep("capture: frozen");
      // Cancelled: nothing is written, and no sound says otherwise.
      if (!FHooks.Select || !FHooks.Select(Request)) return {};
    }
    Grab(bitmap, Request);
    pictaro::platform::LogStep("capture: grabbed");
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
  // The frozen screen is let go before the file is written.
  Request.Picture.reset();

  // Nothing is written for an empty bitmap (no area chosen, a window of no size).
  TCaptureOutcome outcome;
  if (!bitmap.Empty()) outcome = Write(bitmap, Request);
  pictaro::platform::LogStep("capture: file closed");
  if (Request.Sound == TCaptureSound::After && FHooks.PlaySound) FHooks.PlaySound();
  if (Request.Target == tUpload && Request.File.isEmpty() && !bitmap.Empty())
    outcome = Upload(bitmap, Request);
  return outcome;
}

TCaptureOutcome TCaptureController::Write(const TBitmap& Bitmap, const TCaptureRequest& Request) {
  QString path;
  // A file that takes the chosen name before the capture is in place is never
  // overwritten: the capture takes the next free name instead. A file the user named is
  // replaced: the file dialog has asked.
  const auto saveFile = [&](const QString& Ext,
                            const std::function<void(const QString&, TSaveMode)>& Save) {
    if (!Request.File.isEmpty()) {
      path = Request.File;
      Save(path, TSaveMode::Replace);
      return;
    }
    for (int attempt = 1;; ++attempt) {
      path = NewFilenameIn(Request.Folder, Request.Naming, Ext, QDateTime::currentDateTime());
      try {
        Save(path, TSaveMode::KeepExisting);
        return;
      } catch (const std::system_error& error) {
        if (error.code() != std::errc::file_exists || attempt == 10) throw;
      }
    }
  };
  int target = Request.Target;
  if (!Request.File.isEmpty()) {
    const std::optional<int> format = NamedFileFormat(Request.File);
    if (!format) throw pictaro::UserError(UnwrittenTypeText(Request.File));
    target = *format;
  }
  try {
    switch (target) {
      case tPNG:
        saveFile(QStringLiteral("png"),
                 [&](const QString& To, TSaveMode Mode) { SaveAsPNG(Bitmap, To, Mode); });
        break;
      case tJPG: {
        const int quality = std::clamp(Request.Quality, 1, 100);
        saveFile(QStringLiteral("jpg"), [&](const QString& To, TSaveMode Mode) {
          SaveAsJPG(Bitmap, To, static_cast<std::uint8_t>(quality), Mode);
        });
        break;
      }
      case tGIF:
        saveFile(QStringLiteral("gif"),
                 [&](const QString& To, TSaveMode Mode) { SaveAsGIF(Bitmap, To, Mode); });
        break;
      case tBMP:
        saveFile(QStringLiteral("bmp"),
                 [&](const QString& To, TSaveMode Mode) { SaveAsBMP(Bitmap, To, Mode); });
        break;
      case tClipboard:
        CopyBitmapToClipboard(Bitmap);
        return {TCaptureOutcome::Clipboard, {}};
      case tPrinter:
        PrintBitmap(Bitmap, FHooks.PrintDpi ? FHooks.PrintDpi() : 96);
        return {TCaptureOutcome::Printer, {}};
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
  if (path.isEmpty()) return {};
  return {TCaptureOutcome::File, path};
}

TCaptureOutcome TCaptureController::Upload(const TBitmap& Bitmap, const TCaptureRequest& Request) {
  // The caller's status stays busy throughout, so presses of the hotkey meanwhile do
  // nothing.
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
  if (!whole) return {};
  if (!url.isEmpty() && OpenWebLink(url)) return {TCaptureOutcome::Link, url};
  // Nothing is lost: the capture is kept in the folder, and the message says where.
  QString kept;
  const QString where = KeepCapture(
      Bitmap,
      [&] {
        return NewFilenameIn(Request.Folder, Request.Naming, QStringLiteral("png"),
                             QDateTime::currentDateTime());
      },
      kept);
  const QString failed =
      TranslateText(QStringLiteral("이미지 업로드를 실패하였습니다.")) + QLatin1Char('\n') + where;
  // The bar stays until the user has read this.
  SayInBox(QMessageBox::Critical, TranslateText(QStringLiteral("Pictaro")), failed, true);
  return {TCaptureOutcome::Failed, failed};
}
