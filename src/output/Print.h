#pragma once

#include "capture/Bitmap.h"

// Prints the bitmap as one page on the default printer, without a dialog: each pixel
// becomes (printer dpi / PixelsPerInch) printer dots across and down, the integer parts
// of those factors, drawn from the top-left corner of the printable area without
// fitting. Raises std::runtime_error when there is no printer or the job cannot start.
void PrintBitmap(const TBitmap& Bitmap, int PixelsPerInch);
