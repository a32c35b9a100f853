/*
 * Puts an image or text on the clipboard, through the platform's wlCopy helper when
 * clipboardThroughWlCopy says so, else through Qt's clipboard.
 */
#include "output/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "output/Image.h"
#include "output/Save.h"
#include "platform/wayland/WaylandClipboard.h"

void CopyBitmapToClipboard(const TBitmap& Bitmap) {
  if (pictaro::platform::clipboardThroughWlCopy()) {
    // Through wlCopy the image goes out PNG-encoded as image/png, and text goes out as UTF-8 with
    // an empty type.
    const std::vector<std::uint8_t> png = EncodePNG(Bitmap);
    pictaro::platform::wlCopy(
        QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())),
        QStringLiteral("image/png"));
    return;
  }
  QGuiApplication::clipboard()->setImage(ToQImage(Bitmap), QClipboard::Clipboard);
}

void CopyTextToClipboard(const QString& Text) {
  if (pictaro::platform::clipboardThroughWlCopy()) {
    pictaro::platform::wlCopy(Text.toUtf8(), QString());
    return;
  }
  QGuiApplication::clipboard()->setText(Text, QClipboard::Clipboard);
}
