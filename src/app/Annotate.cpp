/*
 * Connects the annotate overlay to the desktop, the settings file and the file dialog.
 * SelectAndAnnotate gathers monitor scales and hooks from Desktop, runs the overlay to its end and
 * copies the outcome into the request. The hooks hold Desktop by reference, which stays valid
 * because the overlay is a local gone before the function returns.
 */
#include "app/Annotate.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>

#include "annotate/Overlay.h"
#include "lib/Config.h"
#include "lib/MessageBox.h"
#include "lib/Translate.h"
#include "platform/Desktop.h"

namespace {

// Each tool's colour and width: "annotate_color_<n>" and "annotate_width_<n>", n the
// tool's place.
QString styleName(const char* What, TMarkKind Kind) {
  // The tool's enum value, as an int, is the number, so reordering TMarkKind would make stored
  // settings apply to other tools.
  return QStringLiteral("annotate_%1_%2").arg(QLatin1String(What)).arg(static_cast<int>(Kind));
}

// Asks for a file name until the user gives one of a type Pictaro writes, or cancels.
QString askFileName(const QString& Folder) {
  QFileDialog dialog(nullptr, TranslateText(QStringLiteral("다른 이름으로 저장")), Folder,
                     TranslateText(QStringLiteral("이미지")) +
                         QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.bmp)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without an extension gets .png, so it passes NamedFileFormat below.
  dialog.setDefaultSuffix(QStringLiteral("png"));
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  // Loops until a name has a written type. Cancelling, or accepting with no file, returns an empty
  // name, which the overlay's hook takes as cancelled.
  for (;;) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString file = dialog.selectedFiles().front();
    if (NamedFileFormat(file)) return file;
    const QString refused = UnwrittenTypeText(file);
    SayInBox(QMessageBox::Warning, TranslateText(QStringLiteral("Pictaro")), refused, true);
    // The dialog comes back with the name, to mend its end.
    dialog.selectFile(QFileInfo(file).fileName());
  }
}

}  // namespace

std::optional<int> NamedFileFormat(const QString& File) {
  // Only the last suffix counts, lower-cased: "Shot.PNG" gives tPNG, while "a.tar.gz" and a name
  // without a dot give nullopt.
  const QString ext = QFileInfo(File).suffix().toLower();
  if (ext == QLatin1String("png")) return tPNG;
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return tJPG;
  if (ext == QLatin1String("gif")) return tGIF;
  if (ext == QLatin1String("bmp")) return tBMP;
  return std::nullopt;
}

QString UnwrittenTypeText(const QString& File) {
  return TranslateText(QStringLiteral("%1: Pictaro는 PNG, JPEG, GIF, BMP 이미지만 저장합니다. 파일 "
                                      "이름을 .png, .jpg, .jpeg, .gif, .bmp 중 하나로 끝내 "
                                      "주십시오."))
      .arg(QFileInfo(File).fileName());
}

bool SelectAndAnnotate(pictaro::platform::Desktop& Desktop, TCaptureRequest& Request) {
  // Without a frozen picture no overlay is shown and the request is left as it was.
  if (!Request.Picture) return false;
  std::vector<TScreenScale> screens;
  for (const pictaro::platform::DisplayScreen& screen : Desktop.screens())
    screens.push_back({TRect{screen.box.x, screen.box.y, screen.box.x + screen.box.width,
                             screen.box.y + screen.box.height},
                       screen.ratio});
  const pictaro::platform::ScreenBox root = Desktop.root();

  TOverlayHooks hooks;
  // A desktop that does not tell where windows are has none to look up: a click without
  // a drag takes nothing there.
  if (Desktop.seesWindows())
    hooks.WindowAtPointer = [&Desktop]() -> std::optional<QRect> {
      const std::uint32_t window = Desktop.windowAtPointer();
      if (!window) return std::nullopt;
      const std::optional<pictaro::platform::ScreenBox> area = Desktop.windowArea(window);
      if (!area) return std::nullopt;
      return QRect(area->x, area->y, area->width, area->height);
    };
  hooks.Pointer = [&Desktop]() -> std::optional<QPoint> {
    const std::optional<pictaro::platform::ScreenPoint> pointer = Desktop.pointer();
    if (!pointer) return std::nullopt;
    return QPoint(pointer->x, pointer->y);
  };
  const QString folder = Request.Folder;
  hooks.AskFileName = [folder] { return askFileName(folder); };
  hooks.LoadStyle = [](TMarkKind Kind) {
    const TConfig config(kConfigPath);
    TMarkStyle style;
    // Colour defaults differ by kind: Marker gets one, Pixelate and Solid share another, and the
    // rest a third. The mask keeps the low 24 bits and drops anything a stored value holds above
    // them.
    style.Color = static_cast<std::uint32_t>(
        config.ReadInteger(styleName("color", Kind),
                           Kind == TMarkKind::Marker                                 ? 0xFFD700
                           : Kind == TMarkKind::Pixelate || Kind == TMarkKind::Solid ? 0
                                                                                     : 0xFF0000) &
        0xFFFFFF);
    // Width defaults to 16 for Pixelate and 4 otherwise, and is clamped: a stored 0 reads as 1 and
    // 100 as 64.
    style.Width = std::clamp(
        config.ReadInteger(styleName("width", Kind), Kind == TMarkKind::Pixelate ? 16 : 4), 1, 64);
    return style;
  };
  hooks.SaveStyle = [](TMarkKind Kind, const TMarkStyle& Style) {
    TConfig config(kConfigPath);
    config.WriteInteger(styleName("color", Kind), static_cast<int>(Style.Color));
    config.WriteInteger(styleName("width", Kind), Style.Width);
  };
  hooks.Translate = [](const QString& Text) { return TranslateText(Text); };
  hooks.PlacesWindows = Desktop.placesWindows();

  TFrmAnnotate overlay(Request.Picture, QPoint(root.x, root.y), std::move(screens),
                       std::move(hooks));
  const TOverlayResult result = overlay.Run();
  switch (result.End) {
    // Cancelled returns false without touching the request. Finished changes neither target nor
    // file, and every end but Cancelled also fills selection and marks below.
    case TOverlayResult::Cancelled:
      return false;
    case TOverlayResult::Copied:
      Request.Target = tClipboard;
      break;
    case TOverlayResult::Saved:
      Request.File = result.File;
      break;
    case TOverlayResult::Finished:
      break;
  }
  Request.Selection = result.Selection;
  Request.Marks = result.Marks;
  return true;
}
