#include <zlib.h>

#include <array>
#include <cstring>

#include "output/Deflate.h"
#include "output/Pixels.h"
#include "output/Save.h"
#include "platform/AtomicFile.h"

using pictaro::platform::AtomicFile;

namespace pictaro::output {

namespace {

constexpr std::size_t kIdatSize = 65535;
constexpr std::uint8_t kSub = 1;

void putBigEndian32(std::uint8_t* Out, std::uint32_t Value) {
  Out[0] = static_cast<std::uint8_t>(Value >> 24);
  Out[1] = static_cast<std::uint8_t>(Value >> 16);
  Out[2] = static_cast<std::uint8_t>(Value >> 8);
  Out[3] = static_cast<std::uint8_t>(Value);
}

// Where the PNG's bytes go: a file, or memory for an upload.
class TMemorySink {
 public:
  explicit TMemorySink(std::vector<std::uint8_t>& Out) : Out_(Out) {}
  void write(std::span<const std::uint8_t> Data) {
    Out_.insert(Out_.end(), Data.begin(), Data.end());
  }
  void write(const void* Data, std::size_t Size) {
    write(std::span(static_cast<const std::uint8_t*>(Data), Size));
  }

 private:
  std::vector<std::uint8_t>& Out_;
};

// A chunk written in pieces: length and type first, the CRC over type and data last.
template <class Sink>
class TChunkWriter {
 public:
  TChunkWriter(Sink& File, const char* Type, std::size_t Length) : File_(File) {
    std::array<std::uint8_t, 8> head{};
    putBigEndian32(head.data(), static_cast<std::uint32_t>(Length));
    std::memcpy(head.data() + 4, Type, 4);
    File_.write(head);
    Crc_ = crc32(0, head.data() + 4, 4);
  }
  void Data(const std::uint8_t* Bytes, std::size_t Size) {
    if (Size == 0) return;  // crc32() takes a null buffer as a request for its start value
    File_.write(Bytes, Size);
    Crc_ = crc32_z(Crc_, Bytes, Size);
  }
  void End() {
    std::array<std::uint8_t, 4> crc{};
    putBigEndian32(crc.data(), static_cast<std::uint32_t>(Crc_));
    File_.write(crc);
  }

 private:
  Sink& File_;
  uLong Crc_;
};

template <class Sink>
void writeChunk(Sink& File, const char* Type, std::span<const std::uint8_t> Data) {
  TChunkWriter chunk(File, Type, Data.size());
  chunk.Data(Data.data(), Data.size());
  chunk.End();
}

// Every row is filtered with Sub (each byte less the same channel of the pixel to its
// left): on screen content it does as well as adaptive filtering, and it costs one pass.
// Out gets the filter type byte, then the row. RGB comes from 16, 24 and 32 bits, with the
// conversion done in the same pass.
void filterRow(const TBitmap& Bitmap, int Y, std::size_t DataBytes, std::uint8_t* Out) {
  *Out++ = kSub;
  const std::uint8_t* in = Bitmap.Row(Y);
  const int width = Bitmap.Width;
  std::uint8_t r0 = 0, g0 = 0, b0 = 0;
  auto put = [&](std::uint8_t R, std::uint8_t G, std::uint8_t B) {
    Out[0] = static_cast<std::uint8_t>(R - r0);
    Out[1] = static_cast<std::uint8_t>(G - g0);
    Out[2] = static_cast<std::uint8_t>(B - b0);
    Out += 3;
    r0 = R;
    g0 = G;
    b0 = B;
  };
  switch (Bitmap.BitsPerPixel) {
    case 32:
      for (int x = 0; x < width; ++x, in += 4) put(in[2], in[1], in[0]);
      return;
    case 24:
      for (int x = 0; x < width; ++x, in += 3) put(in[2], in[1], in[0]);
      return;
    case 16:
      for (int x = 0; x < width; ++x, in += 2) {
        const unsigned word = in[0] | in[1] << 8;
        const unsigned r = word >> 11, g = (word >> 5) & 63, b = word & 31;
        put(static_cast<std::uint8_t>(r << 3 | r >> 2), static_cast<std::uint8_t>(g << 2 | g >> 4),
            static_cast<std::uint8_t>(b << 3 | b >> 2));
      }
      return;
    default: {
      // Palette indices: the unused low bits of the last byte are zeroed, so that the
      // file does not depend on whatever the bitmap's row padding held.
      const unsigned usedBits = static_cast<unsigned>(width * Bitmap.BitsPerPixel) % 8;
      std::uint8_t previous = 0;
      for (std::size_t i = 0; i < DataBytes; ++i) {
        std::uint8_t byte = in[i];
        if (i + 1 == DataBytes && usedBits != 0)
          byte = static_cast<std::uint8_t>(byte & (0xFF00u >> usedBits));
        Out[i] = static_cast<std::uint8_t>(byte - previous);
        previous = byte;
      }
    }
  }
}

template <class Sink>
void writePng(const TBitmap& Bitmap, Sink& file, const TDeflateParams& Params) {
  CheckSavable(Bitmap);
  const bool paletted = Bitmap.BitsPerPixel <= 8;
  const std::size_t dataBytes =
      paletted ? (static_cast<std::size_t>(Bitmap.Width) * Bitmap.BitsPerPixel + 7) / 8
               : static_cast<std::size_t>(Bitmap.Width) * 3;
  const std::size_t rowBytes = dataBytes + 1;

  const TZlibStream stream = DeflateRows(
      rowBytes, static_cast<std::size_t>(Bitmap.Height),
      [&](std::size_t First, std::size_t Count, std::uint8_t* Out) {
        for (std::size_t i = 0; i < Count; ++i, Out += rowBytes)
          filterRow(Bitmap, static_cast<int>(First + i), dataBytes, Out);
      },
      Params);

  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  file.write(kSignature);

  std::array<std::uint8_t, 13> header{};
  putBigEndian32(&header[0], static_cast<std::uint32_t>(Bitmap.Width));
  putBigEndian32(&header[4], static_cast<std::uint32_t>(Bitmap.Height));
  header[8] = static_cast<std::uint8_t>(paletted ? Bitmap.BitsPerPixel : 8);
  header[9] = paletted ? 3 : 2;  // colour type: palette or RGB; the rest is 0
  writeChunk(file, "IHDR", header);

  if (paletted) {
    std::vector<std::uint32_t> colours = FullPalette(Bitmap);
    if (!Bitmap.Palette.empty() && Bitmap.Palette.size() < colours.size())
      colours.resize(Bitmap.Palette.size());
    std::vector<std::uint8_t> plte;
    plte.reserve(colours.size() * 3);
    for (const std::uint32_t c : colours)
      plte.insert(plte.end(), {static_cast<std::uint8_t>(c >> 16),
                               static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
    writeChunk(file, "PLTE", plte);
  }

  // IDAT chunks of the largest size every reader handles, streamed from the stripes.
  std::size_t left = stream.Size();
  auto part = stream.Parts.begin();
  std::size_t offset = 0;
  while (left > 0) {
    const std::size_t chunkSize = std::min(left, kIdatSize);
    TChunkWriter<Sink> chunk(file, "IDAT", chunkSize);
    for (std::size_t need = chunkSize; need > 0;) {
      while (offset == part->Size) {
        ++part;
        offset = 0;
      }
      const std::size_t take = std::min(need, part->Size - offset);
      chunk.Data(part->Data.get() + offset, take);
      offset += take;
      need -= take;
    }
    chunk.End();
    left -= chunkSize;
  }
  writeChunk(file, "IEND", {});
}

}  // namespace

// The writer with its deflate settings open, for the benchmark and tests.
void SavePngWith(const TBitmap& Bitmap, const QString& FileName, const TDeflateParams& Params,
                 TSaveMode Mode) {
  AtomicFile file(LocalPath(FileName), SaveOptions(Mode));
  writePng(Bitmap, file, Params);
  file.commit();
}

}  // namespace pictaro::output

std::vector<std::uint8_t> EncodePNG(const TBitmap& Bitmap) {
  std::vector<std::uint8_t> out;
  pictaro::output::TMemorySink sink(out);
  pictaro::output::writePng(Bitmap, sink, {});
  return out;
}

void SaveAsPNG(const TBitmap& Bitmap, const QString& FileName, TSaveMode Mode) {
  pictaro::output::SavePngWith(Bitmap, FileName, {}, Mode);
}
