#pragma once

#include <QString>

#include "capture/Bitmap.h"

// Replace the clipboard's contents: an image replaces text, and text an image.
void CopyBitmapToClipboard(const TBitmap& Bitmap);
void CopyTextToClipboard(const QString& Text);
