#include "output/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "output/Image.h"

void CopyBitmapToClipboard(const TBitmap& Bitmap) {
  QGuiApplication::clipboard()->setImage(ToQImage(Bitmap), QClipboard::Clipboard);
}

void CopyTextToClipboard(const QString& Text) {
  QGuiApplication::clipboard()->setText(Text, QClipboard::Clipboard);
}
