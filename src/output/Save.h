#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "capture/Bitmap.h"

// The image file writers. Each writes the whole file under a temporary name in the
// target's folder and renames it over the target when complete, so a failed save never
// leaves a damaged image behind (and an existing file stays as it was). Failures throw
// std::system_error (file errors: "Cannot write <path>: <reason>") or
// std::runtime_error (an empty image, an unsupported depth; EImageTooLarge for an image
// larger than its format can describe).

class EImageTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a writer does with a file that exists at FileName when its own is complete: replace
// it, or leave it alone and throw std::system_error with EEXIST (for a name that was free
// when chosen: another program's file that appeared meanwhile is never overwritten).
enum class TSaveMode { Replace, KeepExisting };

// 8-bit RGB for 16 bits per pixel and more, the palette at 1, 4 and 8 bits.
void SaveAsPNG(const TBitmap& Bitmap, const QString& FileName, TSaveMode Mode = TSaveMode::Replace);
// The bytes SaveAsPNG writes, in memory.
std::vector<std::uint8_t> EncodePNG(const TBitmap& Bitmap);
// Baseline JFIF in YCbCr; Quality 1..100.
void SaveAsJPG(const TBitmap& Bitmap, const QString& FileName, std::uint8_t Quality,
               TSaveMode Mode = TSaveMode::Replace);
// One image of at most 256 colours: the image's own colours when it has that few,
// else an octree palette with Floyd-Steinberg dithering.
void SaveAsGIF(const TBitmap& Bitmap, const QString& FileName, TSaveMode Mode = TSaveMode::Replace);
// Uncompressed, at the bitmap's own depth; at 32 bits the unused fourth byte is 255.
void SaveAsBMP(const TBitmap& Bitmap, const QString& FileName, TSaveMode Mode = TSaveMode::Replace);
