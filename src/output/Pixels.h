#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/Bitmap.h"
#include "output/Save.h"
#include "platform/AtomicFile.h"

// What the image writers share: checks, colours of palette images, rows as RGB.
namespace pictaro::output {

// Throws std::runtime_error for an image no format can hold (no pixels) and for
// depths other than 1, 4, 8, 16, 24 and 32 bits per pixel.
void CheckSavable(const TBitmap& Bitmap);

// The colours of a palette image as 0x00RRGGBB, exactly 2^BitsPerPixel of them: the
// bitmap's palette (black where it is short), or a grey ramp when it has none.
std::vector<std::uint32_t> FullPalette(const TBitmap& Bitmap);

// Row Y as R, G, B bytes, Width * 3 of them. Palette is FullPalette() for palette
// images and unused otherwise.
void RowToRgb(const TBitmap& Bitmap, int Y, const std::vector<std::uint32_t>& Palette,
              std::uint8_t* Out);

// The file name as the system wants it.
std::string LocalPath(const QString& FileName);

// How a writer's file is put in place for a save mode.
pictaro::platform::AtomicFile::Options SaveOptions(TSaveMode Mode);

}  // namespace pictaro::output

#include "output/Deflate.h"

namespace pictaro::output {
// SaveAsPNG with its deflate settings open, for the benchmark and the tests.
void SavePngWith(const TBitmap& Bitmap, const QString& FileName, const TDeflateParams& Params,
                 TSaveMode Mode = TSaveMode::Replace);
}  // namespace pictaro::output
