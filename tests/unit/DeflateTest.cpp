#include "output/Deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>
#include <vector>

using pictaro::output::DeflateRows;
using pictaro::output::TDeflateParams;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Inflates a whole zlib stream; zlib itself checks the header and the Adler-32.
Bytes inflateAll(const Bytes& Stream, std::size_t Expected) {
  Bytes out(Expected + 1);  // room for one byte too many, to see it
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit");
  z.next_in = const_cast<std::uint8_t*>(Stream.data());
  z.avail_in = static_cast<uInt>(Stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_FINISH);
  const std::size_t produced = out.size() - z.avail_out;
  const bool consumedAll = z.avail_in == 0;
  inflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("inflate: " + std::to_string(result));
  if (!consumedAll) throw std::runtime_error("bytes after the stream");
  out.resize(produced);
  return out;
}

std::uint32_t trailer(const Bytes& Stream) {
  const std::size_t n = Stream.size();
  return std::uint32_t{Stream[n - 4]} << 24 | Stream[n - 3] << 16 | Stream[n - 2] << 8 |
         Stream[n - 1];
}

struct StripeCase {
  const char* What;
  std::size_t RowBytes, Rows, StripeBytes;
  unsigned Threads;
};

class DeflateStripes : public testing::TestWithParam<StripeCase> {};

TEST_P(DeflateStripes, JoinIntoOneStreamThatInflatesToTheInput) {
  const StripeCase& c = GetParam();
  // Text-like rows: a repeating phrase with noise, so there is something to match across
  // stripe borders and something that does not compress.
  Bytes input(c.RowBytes * c.Rows);
  std::mt19937 random(4);
  for (std::size_t i = 0; i < input.size(); ++i)
    input[i] = i % 97 < 60 ? static_cast<std::uint8_t>("stripes join "[i % 13])
                           : static_cast<std::uint8_t>(random());
  TDeflateParams params;
  params.StripeBytes = c.StripeBytes;
  params.Threads = c.Threads;
  const Bytes stream =
      DeflateRows(
          c.RowBytes, c.Rows,
          [&](std::size_t First, std::size_t Count, std::uint8_t* Out) {
            ASSERT_LE(First + Count, c.Rows);
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(First * c.RowBytes),
                        Count * c.RowBytes, Out);
          },
          params)
          .Join();
  EXPECT_EQ(stream[0], 0x78);
  EXPECT_EQ(stream[1], 0xDA);  // what zlib writes at levels 7 to 9
  EXPECT_EQ(inflateAll(stream, input.size()), input);
  EXPECT_EQ(trailer(stream), adler32(1, input.data(), static_cast<uInt>(input.size())));
}

INSTANTIATE_TEST_SUITE_P(Cases, DeflateStripes,
                         testing::Values(StripeCase{"ManyStripesFewThreads", 1001, 700, 20000, 2},
                                         StripeCase{"MoreThreadsThanStripes", 1001, 30, 20000, 8},
                                         StripeCase{"RowsLongerThanAStripe", 70000, 5, 1000, 3},
                                         StripeCase{"RowsShorterThanTheWindow", 7, 30000, 4096, 2},
                                         StripeCase{"OneStripe", 1001, 300, 0, 2},
                                         StripeCase{"OneRow", 4, 1, 1024, 2},
                                         StripeCase{"NoRows", 100, 0, 1024, 2},
                                         StripeCase{"EmptyRows", 0, 10, 1024, 2}),
                         [](const auto& Info) { return Info.param.What; });

TEST(Deflate, StripesCompressAlmostAsWellAsOneStream) {
  // Every row repeats one random 2000-byte pattern: a stripe deflated without the window
  // before it would have to spell the pattern out again (about 2 KB a stripe).
  Bytes pattern(2000);
  std::mt19937 random(8);
  for (auto& b : pattern) b = static_cast<std::uint8_t>(random());
  const auto source = [&](std::size_t, std::size_t Count, std::uint8_t* Out) {
    for (std::size_t i = 0; i < Count; ++i)
      std::copy(pattern.begin(), pattern.end(), Out + i * 2000);
  };
  TDeflateParams one;
  one.StripeBytes = 0;
  TDeflateParams many;
  many.StripeBytes = 20000;  // 50 stripes
  const std::size_t single = DeflateRows(2000, 500, source, one).Size();
  const std::size_t striped = DeflateRows(2000, 500, source, many).Size();
  EXPECT_LT(striped, single + 50 * 40);
}

}  // namespace
