/*
 * Parses a PNG byte buffer into a TPng so tests can inspect its chunks and pixels. readPng walks
 * the chunks checking each CRC, records their types, reads the header and palette, and joins every
 * IDAT payload into one buffer. That buffer is inflated in one uncompress call, then cut into
 * header-sized rows. Failed checks throw std::runtime_error.
 */
#pragma once

// Reads back what our PNG writer makes, independently of it: tests compare the pixels a
// file holds with those that went in.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Big-endian 32-bit read; at() throws std::out_of_range if the four bytes run past the buffer.
inline std::uint32_t be32(const Bytes& B, std::size_t At) {
  return std::uint32_t{B.at(At)} << 24 | std::uint32_t{B.at(At + 1)} << 16 |
         std::uint32_t{B.at(At + 2)} << 8 | B.at(At + 3);
}

struct TPng {
  std::vector<std::string> Chunks;
  std::vector<std::size_t> IdatSizes;
  std::uint32_t Width = 0, Height = 0;
  int Depth = 0, ColourType = 0, Interlace = -1;
  Bytes Palette;            // R, G, B triples
  std::vector<Bytes> Rows;  // unfiltered, without the filter byte
  std::set<int> Filters;
};

// A strict reader: CRCs, chunk order, one zlib stream whose checksum zlib verifies.
inline TPng readPng(const Bytes& File) {
  static const Bytes kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  TPng png;
  if (Bytes(File.begin(), File.begin() + 8) != kSignature) throw std::runtime_error("signature");
  Bytes idat;
  std::size_t at = 8;
  while (at < File.size()) {
    const std::uint32_t length = be32(File, at);
    const std::string type(File.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                           File.begin() + static_cast<std::ptrdiff_t>(at) + 8);
    const std::uint8_t* data = File.data() + at + 8;
    // The CRC covers the type and data, not the length field.
    if (crc32(0, File.data() + at + 4, length + 4) != be32(File, at + 8 + length))
      throw std::runtime_error("CRC of " + type);
    png.Chunks.push_back(type);
    if (type == "IHDR") {
      png.Width = be32(File, at + 8);
      png.Height = be32(File, at + 12);
      png.Depth = data[8];
      png.ColourType = data[9];
      png.Interlace = data[12];
    } else if (type == "PLTE") {
      png.Palette.assign(data, data + length);
    } else if (type == "IDAT") {
      png.IdatSizes.push_back(length);
      idat.insert(idat.end(), data, data + length);
    }
    // Skips the length, type and CRC fields, 4 bytes each, plus the data.
    at += 12 + length;
  }
  if (at != File.size()) throw std::runtime_error("truncated chunk");

  const std::size_t channels = png.ColourType == 2 ? 3 : 1;
  // Bits per row rounded up to whole bytes: a 5-pixel, 1-bit grey row gives (5+7)/8 = 1.
  const std::size_t rowBytes = (png.Width * channels * static_cast<std::size_t>(png.Depth) + 7) / 8;
  // Filter distance in whole bytes, at least 1: RGB at depth 8 gives 3, and sub-byte depths give
  // 1.
  const std::size_t bpp =
      std::max<std::size_t>(1, channels * static_cast<std::size_t>(png.Depth) / 8);
  Bytes raw(png.Height * (rowBytes + 1) + 1);  // one spare byte: a longer stream shows
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawSize, idat.data(), static_cast<uLong>(idat.size())) != Z_OK)
    throw std::runtime_error("zlib stream");
  if (rawSize != raw.size() - 1) throw std::runtime_error("image data size");
  for (std::size_t y = 0; y < png.Height; ++y) {
    const std::uint8_t* in = raw.data() + y * (rowBytes + 1);
    // Every row's filter type is kept. Only type 1 (Sub) is undone below, each byte adding the
    // byte bpp positions before it.
    png.Filters.insert(in[0]);
    Bytes row(in + 1, in + 1 + rowBytes);
    if (in[0] == 1)
      for (std::size_t i = bpp; i < rowBytes; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
    png.Rows.push_back(std::move(row));
  }
  return png;
}
