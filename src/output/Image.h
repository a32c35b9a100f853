#pragma once

#include <QImage>

#include "capture/Bitmap.h"

// The bitmap as an opaque Qt image, for Qt's printer and clipboard (never for files).
QImage ToQImage(const TBitmap& Bitmap);
