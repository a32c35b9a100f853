/*
 * Exercises the PNG, BMP, JPEG and GIF writers. Each test saves random or constructed TBitmaps
 * into its own temporary directory and reads the files back with readers other than the writers:
 * readPng, raw header parsing, libjpeg, a strict LZW and GIF parser defined here, QImageReader
 * and, when installed, ImageMagick. rgbAt and indexAt decode the source bitmap on their own, so
 * expected pixels never come from writer code. The error tests run one table of savers over all
 * four formats for empty images, missing directories, existing files and replacement.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "PngReader.h"
#include "ReadFile.h"
#include "output/Lzw.h"
#include "output/Octree.h"
#include "output/Save.h"

using testing::Each;
using testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

// ---- Fixtures ----------------------------------------------------------------------------

TBitmap makeBitmap(int Width, int Height, int Bits, std::uint32_t Seed = 1) {
  // Every byte up to Stride * Height comes from an mt19937 with the given seed, so the same seed
  // always gives the same bitmap.
  TBitmap bitmap;
  bitmap.SetSize(Width, Height, Bits);
  std::mt19937 random(Seed);
  // Padding included: writers must not depend on what the rows' padding holds.
  for (std::size_t i = 0; i < bitmap.Stride * static_cast<std::size_t>(Height); ++i)
    bitmap.Pixels[i] = static_cast<std::uint8_t>(random());
  return bitmap;
}

// Pixel (X, Y) as 0xRRGGBB, worked out here independently of the writers.
std::uint32_t rgbAt(const TBitmap& Bitmap, int X, int Y) {
  // 24- and 32-bit pixels are stored in B, G, R byte order, and the fourth byte of 32-bit pixels
  // is ignored here; 16-bit pixels are little-endian 5-6-5 words.
  const std::uint8_t* row = Bitmap.Row(Y);
  switch (Bitmap.BitsPerPixel) {
    case 32:
    case 24: {
      const std::uint8_t* p = row + X * Bitmap.BitsPerPixel / 8;
      return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }
    case 16: {
      const unsigned w = row[2 * X] | row[2 * X + 1] << 8;
      const unsigned r5 = w >> 11, g6 = w >> 5 & 63, b5 = w & 31;
      // Widens by bit replication, so full scale stays full scale: a 5-bit 31 becomes 31 << 3 | 31
      // >> 2 = 255, a 5-bit 16 becomes 132 and a 6-bit 32 becomes 130.
      return (r5 << 3 | r5 >> 2) << 16 | (g6 << 2 | g6 >> 4) << 8 | (b5 << 3 | b5 >> 2);
    }
    default:
      // Palette depths have no colour of their own; callers read them through indexAt and the
      // palette.
      throw std::logic_error("not an RGB depth");
  }
}

unsigned indexAt(const TBitmap& Bitmap, int X, int Y) {
  const int bits = Bitmap.BitsPerPixel;
  const int bit = X * bits;
  // Indices are packed from the most significant bit of each byte. At 4 bits, pixel 1 starts at
  // bit 4 and is shifted by 8 - 4 - 4 = 0, so it is the low nibble; at 1 bit, pixel 0 is shifted
  // by 7.
  return Bitmap.Row(Y)[bit / 8] >> (8 - bits - bit % 8) & ((1u << bits) - 1);
}

Bytes readFile(const QString& Path) { return ::readFile<Bytes>(Path.toStdString()); }

std::uint32_t le32(const Bytes& B, std::size_t At) {
  // Reads go through at(), so a short file throws out_of_range instead of reading past the end;
  // the top byte is widened first so that its shift by 24 stays unsigned.
  return B.at(At) | B.at(At + 1) << 8 | B.at(At + 2) << 16 | std::uint32_t{B.at(At + 3)} << 24;
}
unsigned le16(const Bytes& B, std::size_t At) { return B.at(At) | B.at(At + 1) << 8; }

class Writers : public testing::Test {
 protected:
  // Each test gets its own QTemporaryDir, removed with the fixture, so no test sees another's
  // files or listings.
  QString file(const char* Name) const { return Dir_.path() + "/" + Name; }
  // Lists the names in the temporary directory; used to show that a refused or replacing save left
  // no stray or temporary file.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir_.path().toStdString()))
      names.push_back(e.path().filename());
    return names;
  }

 private:
  QTemporaryDir Dir_;
};

// ---- PNG ---------------------------------------------------------------------------------

struct PngDepthCase {
  int Bits;
  // ColourType and Depth are the values the PNG header must carry for this bitmap depth.
  int ColourType;
  int Depth;
};

class PngDepth : public Writers, public testing::WithParamInterface<PngDepthCase> {};

TEST_P(PngDepth, KeepsEveryPixelAtTheRightColourTypeWithSubFilteredRows) {
  const PngDepthCase& c = GetParam();
  // An odd width leaves unused bits in the last byte of 1- and 4-bit rows.
  TBitmap bitmap = makeBitmap(13, 7, c.Bits);
  // Palette depths get all 2^Bits distinct entries, so every index has a colour to compare.
  if (c.Bits <= 8)
    for (std::uint32_t i = 0; i < (1u << c.Bits); ++i)
      bitmap.Palette.push_back((i * 0x010203u + 7) & 0xFFFFFF);
  SaveAsPNG(bitmap, file("a.png"));

  const TPng png = readPng(readFile(file("a.png")));
  EXPECT_EQ(png.Width, 13u);
  EXPECT_EQ(png.Height, 7u);
  // Depths up to 8 must stay indexed (colour type 3) at the same bit depth; 16, 24 and 32 become
  // 8-bit RGB (colour type 2), dropping any fourth byte.
  EXPECT_EQ(png.ColourType, c.ColourType);
  EXPECT_EQ(png.Depth, c.Depth);
  EXPECT_EQ(png.Interlace, 0);
  // Sub, filter type 1, is the only filter the reader finds across all rows.
  EXPECT_THAT(png.Filters, ElementsAre(1));
  if (c.Bits <= 8) {
    EXPECT_THAT(png.Chunks, ElementsAre("IHDR", "PLTE", "IDAT", "IEND"));
    // PLTE carries all 2^Bits entries at 3 bytes each.
    ASSERT_EQ(png.Palette.size(), 3u << c.Bits);
    for (std::size_t i = 0; i < bitmap.Palette.size(); ++i) {
      const std::uint32_t p = bitmap.Palette[i];
      EXPECT_EQ(png.Palette[3 * i] << 16 | png.Palette[3 * i + 1] << 8 | png.Palette[3 * i + 2], p);
    }
  } else {
    EXPECT_THAT(png.Chunks, ElementsAre("IHDR", "IDAT", "IEND"));
  }
  for (int y = 0; y < 7; ++y) {
    const Bytes& row = png.Rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < 13; ++x) {
      if (c.Bits <= 8) {
        const int bit = x * c.Bits;
        // Unpacks the decoded PNG row most significant bit first, the same way indexAt reads the
        // bitmap.
        const unsigned got =
            row[static_cast<std::size_t>(bit / 8)] >> (8 - c.Bits - bit % 8) & ((1u << c.Bits) - 1);
        ASSERT_EQ(got, indexAt(bitmap, x, y)) << x << "," << y;
      } else {
        const std::uint8_t* p = &row[static_cast<std::size_t>(x) * 3];
        ASSERT_EQ(std::uint32_t{p[0]} << 16 | p[1] << 8 | p[2], rgbAt(bitmap, x, y))
            << x << "," << y;
      }
    }
    if (c.Bits < 8) {  // the padding bits are zero, whatever the bitmap held there
      // used counts the bits of the last byte that hold pixels. 13 pixels at 1 bit use 5, so the
      // low 3 bits (0xFF >> 5) must be zero; at 4 bits, 4 are used and the low nibble must be
      // zero.
      const unsigned used = 13u * static_cast<unsigned>(c.Bits) % 8;
      EXPECT_EQ(row.back() & (0xFFu >> used), 0u);
    }
  }
}

// Cases are named by depth, such as "1bpp" and "32bpp".
INSTANTIATE_TEST_SUITE_P(Depths, PngDepth,
                         testing::Values(PngDepthCase{1, 3, 1}, PngDepthCase{4, 3, 4},
                                         PngDepthCase{8, 3, 8}, PngDepthCase{16, 2, 8},
                                         PngDepthCase{24, 2, 8}, PngDepthCase{32, 2, 8}),
                         [](const auto& Info) { return std::to_string(Info.param.Bits) + "bpp"; });

TEST_F(Writers, Png565WidensChannelsByBitReplication) {
  TBitmap bitmap;
  bitmap.SetSize(5, 1, 16);
  // White, pure red, pure green, pure blue, and a grey whose three fields are each at half scale.
  const std::uint16_t words[] = {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410};
  std::memcpy(bitmap.Row(0), words, sizeof words);  // little-endian host, as the grabber
  SaveAsPNG(bitmap, file("a.png"));
  const Bytes row = readPng(readFile(file("a.png"))).Rows.at(0);
  // Half scale widens by bit replication to 132, 130, 132, not 128.
  EXPECT_EQ(row, (Bytes{255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 132, 130, 132}));
}

TEST_F(Writers, PngPaletteIsTheBitmapsOwnLengthOrAGreyRamp) {
  TBitmap bitmap = makeBitmap(4, 2, 4);
  for (std::size_t i = 0; i < bitmap.Stride * 2; ++i) bitmap.Pixels[i] = 0x21;  // indices 1, 2
  // Three entries for a 4-bit image: the PLTE written is exactly these 9 bytes, not padded to 16.
  bitmap.Palette = {0x112233, 0x445566, 0x778899};
  SaveAsPNG(bitmap, file("short.png"));
  EXPECT_EQ(readPng(readFile(file("short.png"))).Palette,
            (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}));

  bitmap.Palette.clear();
  // With no palette, the writer emits 16 grey entries of i * 17 each, running from 0 to 255.
  SaveAsPNG(bitmap, file("grey.png"));
  const Bytes palette = readPng(readFile(file("grey.png"))).Palette;
  ASSERT_EQ(palette.size(), 48u);
  for (std::size_t i = 0; i < 16; ++i)
    EXPECT_THAT(Bytes(&palette[3 * i], &palette[3 * i + 3]), Each(i * 17)) << i;
}

TEST_F(Writers, PngIdatChunksAreFullSizeButTheLast) {
  // Noise hardly compresses, so 200 KB of pixels give several chunks; in parallel stripes.
  const TBitmap bitmap = makeBitmap(300, 230, 32, 7);
  SaveAsPNG(bitmap, file("big.png"));
  const TPng png = readPng(readFile(file("big.png")));
  ASSERT_GE(png.IdatSizes.size(), 3u);
  // Every IDAT but the last carries the full 65535 bytes; the last is non-empty and no larger.
  for (std::size_t i = 0; i + 1 < png.IdatSizes.size(); ++i) EXPECT_EQ(png.IdatSizes[i], 65535u);
  EXPECT_GT(png.IdatSizes.back(), 0u);
  EXPECT_LE(png.IdatSizes.back(), 65535u);
  // Sampling every 13th row and 7th column reaches into each stripe of rows.
  for (int y = 0; y < 230; y += 13)
    for (int x = 0; x < 300; x += 7) {
      const std::uint8_t* p =
          &png.Rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x) * 3];
      ASSERT_EQ(std::uint32_t{p[0]} << 16 | p[1] << 8 | p[2], rgbAt(bitmap, x, y));
    }
}

// ---- Errors shared by all formats --------------------------------------------------------

using TSaver = std::function<void(const TBitmap&, const QString&)>;
const std::map<std::string, TSaver>& savers() {
  // Built once on first call and keyed by extension; the JPEG entry saves at quality 80.
  static const std::map<std::string, TSaver> all{
      {"png", [](const TBitmap& B, const QString& F) { SaveAsPNG(B, F); }},
      {"jpg", [](const TBitmap& B, const QString& F) { SaveAsJPG(B, F, 80); }},
      {"gif", [](const TBitmap& B, const QString& F) { SaveAsGIF(B, F); }},
      {"bmp", [](const TBitmap& B, const QString& F) { SaveAsBMP(B, F); }}};
  return all;
}

const std::map<std::string, TSaver>& keepingSavers() {
  // The same four writers, each told to fail rather than replace an existing file.
  constexpr TSaveMode keep = TSaveMode::KeepExisting;
  static const std::map<std::string, TSaver> all{
      {"png", [](const TBitmap& B, const QString& F) { SaveAsPNG(B, F, keep); }},
      {"jpg", [](const TBitmap& B, const QString& F) { SaveAsJPG(B, F, 80, keep); }},
      {"gif", [](const TBitmap& B, const QString& F) { SaveAsGIF(B, F, keep); }},
      {"bmp", [](const TBitmap& B, const QString& F) { SaveAsBMP(B, F, keep); }}};
  return all;
}

// Returns the message of any std::exception that Save throws, or an empty string when it returns
// normally, so tests can compare exact error text.
std::string errorOf(const std::function<void()>& Save) {
  try {
    Save();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST_F(Writers, EveryFormatRefusesAnEmptyImageAndWritesNothing) {
  for (const auto& [format, save] : savers()) {
    // A zero in either dimension counts as empty.
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 5}}) {
      TBitmap bitmap;
      bitmap.SetSize(w, h, 32);
      EXPECT_EQ(errorOf([&] { save(bitmap, file("e")); }), "Cannot save an empty image")
          << format << " " << w << "x" << h;
    }
  }
  // None of the twelve refused saves, four formats by three sizes, may leave a file.
  EXPECT_THAT(entries(), testing::IsEmpty());
}

TEST_F(Writers, EveryFormatReportsTheSystemsReasonWithThePath) {
  const TBitmap bitmap = makeBitmap(3, 3, 24);
  for (const auto& [format, save] : savers()) {
    // The "missing" directory is never created, so the open fails and the message must carry the
    // system's text for a missing file after the path.
    const QString path = file("missing") + "/P-001." + QString::fromStdString(format);
    EXPECT_EQ(errorOf([&] { save(bitmap, path); }),
              "Cannot write " + path.toStdString() + ": No such file or directory");
  }
}

TEST_F(Writers, EveryFormatKeepingExistingFilesLeavesOneThatAppearedAlone) {
  const TBitmap bitmap = makeBitmap(3, 3, 24);
  for (const auto& [format, save] : keepingSavers()) {
    const QString path = file("P-001.") + QString::fromStdString(format);
    // A 22-byte file is created first, as if another program had just written it.
    std::ofstream(path.toStdString()) << "another program's file";
    EXPECT_EQ(errorOf([&] { save(bitmap, path); }),
              "Cannot write " + path.toStdString() + ": File exists");
    // The existing file must keep its 22 bytes.
    EXPECT_EQ(readFile(path).size(), 22u) << format;
  }
  // Four formats leave four files; a temporary name left by any refused save would raise the
  // count.
  EXPECT_EQ(entries().size(), 4u) << "a temporary file stayed";
}

TEST_F(Writers, EveryFormatReplacesAnExistingFileAndLeavesNoOther) {
  const TBitmap bitmap = makeBitmap(3, 3, 24);
  for (const auto& [format, save] : savers()) {
    const QString path = file("P-001.") + QString::fromStdString(format);
    // Longer than any of the new files, so that one written over it leaves a tail.
    const std::string older = "an older file" + std::string(4096, '.');
    std::ofstream(path.toStdString()) << older;
    save(bitmap, path);
    // Read back by a reader of the file's own content, not trusting the name: exactly the
    // new image (JPEG only nearly: it is lossy) and nothing after it.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(3, 3)) << format << ": " << reader.errorString().toStdString();
    // Qt names the JPEG format "jpeg" and the other three by their extensions.
    EXPECT_EQ(QImageReader::imageFormat(path).toStdString(), format == "jpg" ? "jpeg" : format);
    for (int y = 0; y < 3 && format != "jpg"; ++y) {
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, rgbAt(bitmap, x, y))
            << format << " " << x << "," << y;
      }
    }
    // The old file was 4109 bytes, so a smaller result shows the file was truncated or replaced,
    // not written over in place.
    EXPECT_LT(readFile(path).size(), older.size()) << format << ": the older file's tail is left";
  }
  // Exactly one file per format remains, with no temporary left.
  EXPECT_EQ(entries().size(), 4u);
}

// ---- BMP ---------------------------------------------------------------------------------

struct BmpCase {
  int Bits;
  // 0 is uncompressed; 3 marks 16-bit files that carry explicit channel masks.
  std::uint32_t Compression;
  std::size_t TableBytes;  // colour table, or the three masks of 16 bits
};

class BmpDepth : public Writers, public testing::WithParamInterface<BmpCase> {};

TEST_P(BmpDepth, HeadersAndBottomUpPaddedRowsAtTheBitmapsOwnDepth) {
  const BmpCase& c = GetParam();
  TBitmap bitmap = makeBitmap(5, 3, c.Bits, 11);
  if (c.Bits <= 8)
    for (std::uint32_t i = 0; i < (1u << c.Bits); ++i) bitmap.Palette.push_back(0xA00000 + i);
  SaveAsBMP(bitmap, file("a.bmp"));
  const Bytes bmp = readFile(file("a.bmp"));

  // Rows pad to a multiple of 4 bytes: 5 pixels at 24 bits need 15 bytes, rounded up to 16, and at
  // 1 bit 1 byte becomes 4.
  const std::size_t rowBytes = (5u * static_cast<std::size_t>(c.Bits) + 31) / 32 * 4;
  // A 14-byte file header, a 40-byte info header, then the table or masks; the pixels start there
  // and run to the end of the file.
  const std::size_t offset = 14 + 40 + c.TableBytes;
  ASSERT_EQ(bmp.size(), offset + 3 * rowBytes);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  // File size sits at offset 2 and pixel offset at 10; the info header follows at 14 with its
  // size, width, height, planes, bit count, compression and image size.
  EXPECT_EQ(le32(bmp, 2), bmp.size());
  EXPECT_EQ(le32(bmp, 10), offset);
  EXPECT_EQ(le32(bmp, 14), 40u);
  EXPECT_EQ(le32(bmp, 18), 5u);
  EXPECT_EQ(le32(bmp, 22), 3u);  // positive: bottom-up
  EXPECT_EQ(le16(bmp, 26), 1u);
  EXPECT_EQ(le16(bmp, 28), static_cast<unsigned>(c.Bits));
  EXPECT_EQ(le32(bmp, 30), c.Compression);
  EXPECT_EQ(le32(bmp, 34), 3 * rowBytes);
  if (c.Bits == 16) {
    // The masks follow the info header at 54: red, green and blue of a 5-6-5 word.
    EXPECT_EQ(le32(bmp, 54), 0xF800u);
    EXPECT_EQ(le32(bmp, 58), 0x07E0u);
    EXPECT_EQ(le32(bmp, 62), 0x001Fu);
  }
  if (c.Bits <= 8) {
    // The colours-used field at 46 is the full 2^Bits, matching the table written.
    EXPECT_EQ(le32(bmp, 46), 1u << c.Bits);
    for (std::size_t i = 0; i < bitmap.Palette.size(); ++i)
      EXPECT_EQ(le32(bmp, 54 + 4 * i), bitmap.Palette[i]);  // B, G, R, 0
  }
  const std::size_t used = (5u * static_cast<std::size_t>(c.Bits) + 7) / 8;
  for (int y = 0; y < 3; ++y) {
    // File row 2 - y holds bitmap row y, since the file's first row is the bottom one.
    const std::uint8_t* row = &bmp[offset + static_cast<std::size_t>(2 - y) * rowBytes];
    // Only the bytes covering the 5 pixels are compared; the bitmap's padding is ignored, while
    // the file's padding must be zero.
    Bytes expected(bitmap.Row(y), bitmap.Row(y) + used);
    // 32 bits: the unused fourth byte is written opaque, whatever the screen held.
    if (c.Bits == 32)
      for (std::size_t x = 3; x < used; x += 4) expected[x] = 0xFF;
    EXPECT_EQ(Bytes(row, row + used), expected) << y;
    EXPECT_THAT(Bytes(row + used, row + rowBytes), Each(0)) << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpDepth,
                         testing::Values(BmpCase{1, 0, 8}, BmpCase{4, 0, 64}, BmpCase{8, 0, 1024},
                                         BmpCase{16, 3, 12}, BmpCase{24, 0, 0}, BmpCase{32, 0, 0}),
                         [](const auto& Info) { return std::to_string(Info.param.Bits) + "bpp"; });

// ---- JPEG --------------------------------------------------------------------------------

struct TJpegInfo {
  bool Progressive = true, Jfif = false;
  int Components = 0;
  J_COLOR_SPACE Space = JCS_UNKNOWN;
  // The first quantisation table, which the quality tests read.
  std::array<unsigned, 64> Luma{};
  Bytes Rgb;
};

struct TReadError {
  // Base must stay the first member: libjpeg hands back a pointer to it as C->err, and the handler
  // casts that to the whole struct to reach Jump.
  jpeg_error_mgr Base;
  std::jmp_buf Jump;
};

// Returns false when libjpeg cannot read the file.
bool readJpegInto(const Bytes& File, TJpegInfo& Info, jpeg_decompress_struct& D, TReadError& E) {
  D.err = jpeg_std_error(&E.Base);
  // libjpeg's default error_exit ends the process; jumping back instead turns an unreadable file
  // into a false return.
  E.Base.error_exit = [](j_common_ptr C) {
    std::longjmp(reinterpret_cast<TReadError*>(C->err)->Jump, 1);
  };
  // setjmp returns non-zero when error_exit jumps back here from inside a libjpeg call.
  if (setjmp(E.Jump)) return false;
  jpeg_create_decompress(&D);
  jpeg_mem_src(&D, File.data(), static_cast<unsigned long>(File.size()));
  jpeg_read_header(&D, TRUE);
  Info.Progressive = D.progressive_mode;
  Info.Jfif = D.saw_JFIF_marker;
  Info.Components = D.num_components;
  Info.Space = D.jpeg_color_space;
  for (int i = 0; i < 64; ++i)
    Info.Luma[static_cast<std::size_t>(i)] = D.quant_tbl_ptrs[0]->quantval[i];
  // Decodes to RGB whatever the stored colour space, so bytes compare directly with rgbAt's
  // 0xRRGGBB.
  D.out_color_space = JCS_RGB;
  jpeg_start_decompress(&D);
  Info.Rgb.resize(std::size_t{D.output_width} * D.output_height * 3);
  while (D.output_scanline < D.output_height) {
    JSAMPROW row = Info.Rgb.data() + std::size_t{D.output_scanline} * D.output_width * 3;
    jpeg_read_scanlines(&D, &row, 1);
  }
  jpeg_finish_decompress(&D);
  return true;
}

TJpegInfo readJpeg(const Bytes& File) {
  TJpegInfo info;
  jpeg_decompress_struct d{};
  TReadError e{};
  const bool read = readJpegInto(File, info, d, e);
  // Destroys the decompressor whether the read finished or jumped out, before any error is thrown.
  jpeg_destroy_decompress(&d);
  if (!read) throw std::runtime_error("libjpeg cannot read the file");
  return info;
}

TEST_F(Writers, JpegIsBaselineJfifInColourAtAnyDepth) {
  // Every depth, palette depths included, must come out as baseline JFIF with three YCbCr
  // components.
  for (const int bits : {1, 4, 8, 16, 24, 32}) {
    // A smooth image, so that the decoded pixels can be held to the original.
    TBitmap bitmap;
    bitmap.SetSize(40, 24, bits);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x) {
        std::uint8_t* row = bitmap.Row(y);
        const auto v = static_cast<std::uint8_t>(x * 6);
        if (bits == 32 || bits == 24) {
          std::uint8_t* p = row + x * bits / 8;
          // Blue rises along x, green down y, and red is fixed at 200.
          p[0] = v, p[1] = static_cast<std::uint8_t>(y * 10), p[2] = 200;
        } else if (bits == 16) {
          // A 5-6-5 word with red 25, green 2y, and blue scaled from 0 to 30 across the width.
          const unsigned w =
              25u << 11 | static_cast<unsigned>(y * 2) << 5 | static_cast<unsigned>(x * 31 / 40);
          row[2 * x] = static_cast<std::uint8_t>(w),
                  row[2 * x + 1] = static_cast<std::uint8_t>(w >> 8);
        } else {
          std::memset(row, 0, bitmap.Stride);  // index 0: the first palette colour
        }
      }
    if (bits <= 8) bitmap.Palette = {0x3080C0};
    SaveAsJPG(bitmap, file("a.jpg"), 90);
    const TJpegInfo info = readJpeg(readFile(file("a.jpg")));
    EXPECT_FALSE(info.Progressive) << bits;
    EXPECT_TRUE(info.Jfif) << bits;
    EXPECT_EQ(info.Components, 3) << bits;
    EXPECT_EQ(info.Space, JCS_YCbCr) << bits;
    ASSERT_EQ(info.Rgb.size(), 40u * 24 * 3);
    double error = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x) {
        const std::uint32_t want = bits <= 8 ? 0x3080C0 : rgbAt(bitmap, x, y);
        const std::uint8_t* got =
            &info.Rgb[(static_cast<std::size_t>(y) * 40 + static_cast<std::size_t>(x)) * 3];
        for (int c = 0; c < 3; ++c)
          error += std::abs(int(got[c]) - int(want >> (16 - 8 * c) & 0xFF));
      }
    // The mean absolute error per channel must stay under 3 levels at quality 90.
    EXPECT_LT(error / (40 * 24 * 3), 3.0) << bits;
  }
}

TEST_F(Writers, JpegQualityScalesTheTablesAndTheSize) {
  const TBitmap noise = makeBitmap(64, 64, 32, 5);
  struct Case {
    std::uint8_t Quality;
    unsigned FirstLuma;  // libjpeg's luminance table (16 at its origin) scaled
    unsigned Largest;
  };
  std::map<int, std::size_t> sizes;
  // libjpeg scales the base tables by 5000 / q below 50 and by 200 - 2q from 50 on, in percent,
  // rounding and clamping to 1..255. At 60 the scale is 80%, giving 16 → 13 and 121 → 97; at 1 it
  // is 5000%, clamped to 255; at 100 every entry is 1.
  for (const Case& c : {Case{50, 16, 121}, Case{100, 1, 1}, Case{60, 13, 97}, Case{1, 255, 255}}) {
    SaveAsJPG(noise, file("q.jpg"), c.Quality);
    const Bytes jpeg = readFile(file("q.jpg"));
    const TJpegInfo info = readJpeg(jpeg);
    EXPECT_EQ(info.Luma[0], c.FirstLuma) << int(c.Quality);
    EXPECT_EQ(*std::max_element(info.Luma.begin(), info.Luma.end()), c.Largest) << int(c.Quality);
    sizes[c.Quality] = jpeg.size();
  }
  // On noise, coarser tables give smaller files, so the size falls with quality.
  EXPECT_GT(sizes[100], sizes[60]);
  EXPECT_GT(sizes[60], sizes[1]);
}

// ---- GIF ---------------------------------------------------------------------------------

// LZW as a GIF reader decodes it, strictly: no code beyond the table, nothing after the
// end code but the zero bits that fill its last byte.
Bytes lzwDecode(const Bytes& Blocks, int MinCodeSize) {
  Bytes data;
  std::size_t at = 0;
  // Data comes in sub-blocks, each a length byte then that many bytes, until a zero length; that
  // zero must be the last byte given.
  while (Blocks.at(at) != 0) {
    data.insert(data.end(), Blocks.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                Blocks.begin() + static_cast<std::ptrdiff_t>(at) + 1 + Blocks[at]);
    at += 1 + Blocks[at];
  }
  if (at + 1 != Blocks.size()) throw std::runtime_error("data after the terminator");

  // At MinCodeSize 2, clear is 4, end is 5, the first new entry is 6, and codes start 3 bits wide.
  const int clear = 1 << MinCodeSize, end = clear + 1;
  std::vector<Bytes> table;
  int bits = 0;
  auto reset = [&] {
    // Literals 0..clear-1 are single bytes; clear and end keep empty slots, so new entries start
    // at clear + 2.
    table.assign(static_cast<std::size_t>(clear + 2), {});
    for (int i = 0; i < clear; ++i)
      table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i)};
    bits = MinCodeSize + 1;
  };
  reset();
  std::size_t bitPos = 0;
  // Codes are packed from the least significant bit of each byte; a code that would run past the
  // data means the end code never came.
  auto read = [&] {
    if (bitPos + static_cast<std::size_t>(bits) > data.size() * 8)
      throw std::runtime_error("no end code");
    unsigned code = 0;
    for (int i = 0; i < bits; ++i, ++bitPos) code |= (data[bitPos / 8] >> (bitPos % 8) & 1u) << i;
    return static_cast<int>(code);
  };
  Bytes out;
  int previous = -1;
  for (;;) {
    const int code = read();
    if (code == clear) {
      reset();
      previous = -1;
      continue;
    }
    if (code == end) break;
    Bytes entry;
    // A known entry, never clear or end, since those are handled above.
    if (code < static_cast<int>(table.size()) && (code < clear || code > end)) {
      entry = table[static_cast<std::size_t>(code)];
    } else if (code == static_cast<int>(table.size()) && previous >= 0) {
      entry = table[static_cast<std::size_t>(previous)];
      entry.push_back(entry[0]);
    } else {
      throw std::runtime_error("bad code " + std::to_string(code));
    }
    // Each code after the first adds the previous string plus this entry's first byte. Once the
    // table holds 2^bits entries the width grows, stopping at 12 bits and 4096 entries. With
    // MinCodeSize 2 the table starts at 6, so the width becomes 4 after two additions.
    if (previous >= 0 && table.size() < 4096) {
      Bytes added = table[static_cast<std::size_t>(previous)];
      added.push_back(entry[0]);
      table.push_back(std::move(added));
      if (table.size() == (1u << bits) && bits < 12) ++bits;
    }
    out.insert(out.end(), entry.begin(), entry.end());
    previous = code;
  }
  // The end code must finish in the last data byte, and that byte's unused high bits must be zero.
  if (bitPos / 8 + (bitPos % 8 ? 1 : 0) != data.size())
    throw std::runtime_error("bytes after the end code");
  if (bitPos % 8 && data.back() >> (bitPos % 8))
    throw std::runtime_error("bits after the end code");
  return out;
}

TEST(Lzw, DecodesToTheSameIndicesAcrossCodeWidthsAndTableResets) {
  std::mt19937 random(3);
  // Minimum code sizes 2 to 8 cover palettes of 4 to 256 entries.
  for (int minCodeSize = 2; minCodeSize <= 8; ++minCodeSize) {
    // Every length up to a few hundred ends on each code width and on its changes;
    // the long ones fill the table several times (noise) or grow long strings (runs).
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n < 700; ++n) lengths.push_back(n);
    lengths.push_back(50000);
    for (const std::size_t n : lengths) {
      for (const bool runs : {false, true}) {
        Bytes indices(n);
        for (std::size_t i = 0; i < n; ++i)
          indices[i] = static_cast<std::uint8_t>(runs ? (i / 37) % (1u << minCodeSize)
                                                      : random() % (1u << minCodeSize));
        const Bytes blocks = pictaro::output::LzwEncode(indices, minCodeSize);
        ASSERT_EQ(lzwDecode(blocks, minCodeSize), indices)
            << "code size " << minCodeSize << ", " << n << (runs ? " in runs" : " noise");
      }
    }
  }
}

struct TGif {
  std::string Version;
  unsigned Width = 0, Height = 0;
  std::vector<std::uint32_t> Palette;
  Bytes Indices;
};

TGif readGif(const Bytes& File) {
  TGif gif;
  // The signature and version, the first 6 bytes.
  gif.Version.assign(File.begin(), File.begin() + 6);
  gif.Width = le16(File, 6);
  gif.Height = le16(File, 8);
  const std::uint8_t flags = File.at(10);
  if (!(flags & 0x80)) throw std::runtime_error("no global colour table");
  // The global table has 2 << n entries for the low 3 flag bits n and begins right after the
  // 13-byte header. No extension may come between it and the image descriptor.
  const std::size_t entries = std::size_t{2} << (flags & 7);
  std::size_t at = 13;
  for (std::size_t i = 0; i < entries; ++i, at += 3)
    gif.Palette.push_back(std::uint32_t{File.at(at)} << 16 | File.at(at + 1) << 8 |
                          File.at(at + 2));
  if (File.at(at) != 0x2C) throw std::runtime_error("no image descriptor next");
  // The image must sit at 0,0, fill the logical screen and carry flags 0: no local table, not
  // interlaced.
  if (le16(File, at + 1) != 0 || le16(File, at + 3) != 0 || le16(File, at + 5) != gif.Width ||
      le16(File, at + 7) != gif.Height || File.at(at + 9) != 0)
    throw std::runtime_error("image descriptor");
  const int minCodeSize = File.at(at + 10);
  // The minimum code size is the table's bits, n + 1, but never below 2.
  if (minCodeSize != std::max(2, static_cast<int>(flags & 7) + 1))
    throw std::runtime_error("code size");
  at += 11;
  std::size_t end = at;
  while (File.at(end) != 0) end += 1 + File[end];
  gif.Indices = lzwDecode(Bytes(File.begin() + static_cast<std::ptrdiff_t>(at),
                                File.begin() + static_cast<std::ptrdiff_t>(end) + 1),
                          minCodeSize);
  // Only the trailer byte 0x3B may follow the terminator.
  if (end + 2 != File.size() || File.back() != 0x3B) throw std::runtime_error("trailer");
  if (gif.Indices.size() != std::size_t{gif.Width} * gif.Height)
    throw std::runtime_error("pixel count");
  return gif;
}

// No X screen or region frame reaches 65536 pixels (X coordinates are 16-bit signed), so
// the capture path cannot hand the writer such an image; the writer's own limit is tested
// here.
TEST_F(Writers, GifRefusesWhatItsSixteenBitSizesCannotHoldAndWritesNothing) {
  // Each side is taken alone, one pixel past what a 16-bit field holds.
  for (const auto& [w, h] : {std::pair{65536, 1}, std::pair{1, 65536}}) {
    TBitmap bitmap;
    bitmap.SetSize(w, h, 32);
    EXPECT_THROW(SaveAsGIF(bitmap, file("big.gif")), EImageTooLarge) << w << "x" << h;
  }
  // A refused save must leave no file.
  EXPECT_THAT(entries(), testing::IsEmpty());
  TBitmap widest;
  widest.SetSize(65535, 1, 32);
  // 65535, the largest value a 16-bit field holds, is written and read back.
  SaveAsGIF(widest, file("widest.gif"));
  EXPECT_EQ(readGif(readFile(file("widest.gif"))).Width, 65535u);
}

TEST_F(Writers, GifWithFewColoursKeepsThemExactly) {
  struct Case {
    int Colours;
    std::size_t TableSize;
  };
  // Table sizes round up to a power of two and never go below 2: 1 → 2, 3 → 4, 17 → 32.
  for (const Case& c : {Case{1, 2}, Case{2, 2}, Case{3, 4}, Case{17, 32}, Case{256, 256}}) {
    TBitmap bitmap;
    bitmap.SetSize(37, 23, 32);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) {
        // k cycles through Colours values, and each maps to a distinct colour because red is k
        // itself.
        const auto k = static_cast<std::uint32_t>((x * 7 + y * 3) % c.Colours);
        const std::uint32_t colour = k << 16 | (k * 7 & 0xFF) << 8 | (k * 13 & 0xFF);
        // On a little-endian host the bytes land as B, G, R, 0, as rgbAt reads them at 32 bits.
        std::memcpy(bitmap.Row(y) + 4 * x, &colour, 4);
      }
    SaveAsGIF(bitmap, file("a.gif"));
    const TGif gif = readGif(readFile(file("a.gif")));
    EXPECT_EQ(gif.Version, "GIF89a");
    EXPECT_EQ(gif.Palette.size(), c.TableSize) << c.Colours;
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x)
        ASSERT_EQ(gif.Palette.at(gif.Indices[static_cast<std::size_t>(y * 37 + x)]),
                  rgbAt(bitmap, x, y))
            << c.Colours << " colours at " << x << "," << y;
  }
}

TEST_F(Writers, GifOfAPaletteImageUsesItsColours) {
  TBitmap bitmap = makeBitmap(9, 4, 4, 2);
  bitmap.Palette.clear();  // a grey ramp
  SaveAsGIF(bitmap, file("a.gif"));
  const TGif gif = readGif(readFile(file("a.gif")));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(gif.Palette.at(gif.Indices[static_cast<std::size_t>(y * 9 + x)]),
                indexAt(bitmap, x, y) * 0x111111u);
}

TEST_F(Writers, GifOfManyColoursIsDitheredToKeepTheirAverage) {
  // Two smooth gradients across each other: tens of thousands of colours.
  TBitmap bitmap;
  bitmap.SetSize(256, 128, 24);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 256; ++x) {
      std::uint8_t* p = bitmap.Row(y) + 3 * x;
      // Blue follows x, green is 2y, and red is their mean.
      p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(2 * y),
      p[2] = static_cast<std::uint8_t>((x + 2 * y) / 2);
    }
  SaveAsGIF(bitmap, file("a.gif"));
  const TGif gif = readGif(readFile(file("a.gif")));
  // More colours than a table holds fill all 256 entries.
  EXPECT_EQ(gif.Palette.size(), 256u);

  // Dithering keeps the average of every 8x8 block close, though single pixels differ.
  // Blocks on the border hold the extreme colours, which palette entries (the means of
  // the pixels they stand for) cannot quite reach: they count only in the overall mean.
  double worstBlock = 0, pixelError = 0, blockError = 0;
  // 32 x 16 blocks of 8 x 8, each channel taken alone; sum is the block's signed error.
  for (int by = 0; by < 128; by += 8)
    for (int bx = 0; bx < 256; bx += 8)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int y = by; y < by + 8; ++y)
          for (int x = bx; x < bx + 8; ++x) {
            const int want = static_cast<int>(rgbAt(bitmap, x, y) >> (16 - 8 * c) & 0xFF);
            const int got = static_cast<int>(
                gif.Palette[gif.Indices[static_cast<std::size_t>(y * 256 + x)]] >> (16 - 8 * c) &
                0xFF);
            sum += got - want;
            pixelError += std::abs(got - want);
          }
        // Inner blocks leave out the outermost ring of blocks.
        const bool inner = bx > 0 && by > 0 && bx < 248 && by < 120;
        if (inner) worstBlock = std::max(worstBlock, std::abs(sum / 64));
        blockError += std::abs(sum / 64);
      }
  EXPECT_LT(worstBlock, 2.0);
  // The mean block error over all 1536 block-channels must stay under 1 level.
  EXPECT_LT(blockError / (32 * 16 * 3), 1.0);
  const double meanPixelError = pixelError / (256 * 128 * 3);
  EXPECT_GT(meanPixelError, 0.0);  // not exact: the image has too many colours
  EXPECT_LT(meanPixelError, 6.0);
  // Without diffusion the pixels of a block would all take the same entry: many are used.
  EXPECT_GT(std::set<std::uint8_t>(gif.Indices.begin(), gif.Indices.end()).size(), 200u);
}

// ---- Other readers -----------------------------------------------------------------------

// ImageMagick, where installed, must read every format back to the same pixels (JPEG
// aside, being lossy): a check on the formats from a reader we did not write.
TEST_F(Writers, ImageMagickReadsThePixelsBack) {
  const char* convert = "/usr/bin/convert";
  if (!fs::exists(convert)) GTEST_SKIP() << "no ImageMagick";
  struct Case {
    const char* Format;
    int Bits;
  };
  for (const Case& c : {Case{"png", 32}, Case{"png", 4}, Case{"bmp", 16}, Case{"bmp", 24},
                        Case{"bmp", 32}, Case{"bmp", 8}, Case{"gif", 24}}) {
    TBitmap bitmap = makeBitmap(21, 9, c.Bits, 9);
    if (c.Bits <= 8)
      for (std::uint32_t i = 0; i < (1u << c.Bits); ++i)
        bitmap.Palette.push_back(i * 0x0A0B0Cu & 0xFFFFFF);
    if (std::string(c.Format) == "gif")  // 64 colours, to be kept exactly
      for (std::size_t i = 0; i < bitmap.Stride * 9; ++i) bitmap.Pixels[i] &= 0xC0;
    const QString image = file("m.") + c.Format;
    savers().at(c.Format)(bitmap, image);
    const QString raw = file("m.rgb");
    // convert writes headerless raw 8-bit RGB, so the output must be exactly 21 * 9 * 3 bytes.
    const std::string command = std::string(convert) + " '" + image.toStdString() +
                                "' -depth 8 rgb:'" + raw.toStdString() + "' 2>/dev/null";
    // A non-zero status means ImageMagick could not read the file.
    ASSERT_EQ(std::system(command.c_str()), 0) << c.Format << " " << c.Bits;
    const Bytes rgb = readFile(raw);
    ASSERT_EQ(rgb.size(), 21u * 9 * 3) << c.Format << " " << c.Bits;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 21; ++x) {
        const std::uint8_t* p = &rgb[static_cast<std::size_t>(y * 21 + x) * 3];
        const std::uint32_t want =
            c.Bits <= 8 ? bitmap.Palette[indexAt(bitmap, x, y)] : rgbAt(bitmap, x, y);
        ASSERT_EQ(std::uint32_t{p[0]} << 16 | p[1] << 8 | p[2], want)
            << c.Format << " " << c.Bits << " at " << x << "," << y;
      }
  }
}

}  // namespace
