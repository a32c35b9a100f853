/*
 * Prints a bitmap on the default printer as one page, scaling each pixel by whole printer dots. An
 * RAII guard ends the painter's job once it has begun, even if drawing throws.
 */
#include "output/Print.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <stdexcept>

#include "output/Image.h"

void PrintBitmap(const TBitmap& Bitmap, int PixelsPerInch) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) throw ENoPrinter();
  QPrinter printer(info, QPrinter::HighResolution);
  printer.setDocName(QString());
  QPainter painter;
  if (!painter.begin(&printer)) throw EPrintJob(info.printerName());
  // The job is ended whatever happens while drawing.
  struct EndJob {
    QPainter& painter;
    ~EndJob() { painter.end(); }
  } endJob{painter};
  // Integer division: 600 dpi at 96 pixels per inch gives 6. A PixelsPerInch above the printer's
  // dpi gives 0, and then nothing is drawn.
  const int factorX = PixelsPerInch > 0 ? printer.logicalDpiX() / PixelsPerInch : 0;
  const int factorY = PixelsPerInch > 0 ? printer.logicalDpiY() / PixelsPerInch : 0;
  if (factorX > 0 && factorY > 0 && !Bitmap.Empty())
    painter.drawImage(QRect(0, 0, Bitmap.Width * factorX, Bitmap.Height * factorY),
                      ToQImage(Bitmap));
}
