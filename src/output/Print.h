#pragma once

#include <QString>
#include <stdexcept>

#include "capture/Bitmap.h"

// No default printer: none is installed, or the print service cannot be reached.
class ENoPrinter : public std::runtime_error {
 public:
  ENoPrinter() : std::runtime_error("No printer is installed.") {}
};

// The printer refused the job.
class EPrintJob : public std::runtime_error {
 public:
  explicit EPrintJob(const QString& APrinter)
      : std::runtime_error("The print job could not be started on " + APrinter.toStdString() + "."),
        Printer(APrinter) {}
  QString Printer;
};

// Prints the bitmap as one page on the default printer, without a dialog: each pixel
// becomes (printer dpi / PixelsPerInch) printer dots across and down, the integer parts
// of those factors, drawn from the top-left corner of the printable area without
// fitting. Raises ENoPrinter or EPrintJob when there is no printer or the job cannot start.
void PrintBitmap(const TBitmap& Bitmap, int PixelsPerInch);
