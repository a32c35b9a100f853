/*
 * Compresses rows into one zlib stream by splitting them into stripes that several threads deflate
 * at once. Each stripe is a raw deflate stream primed with up to 32 KiB of the rows before it, so
 * matches reach across stripe boundaries, and all but the last end byte-aligned so they can simply
 * be concatenated. DeflateRows frames them with a zlib-style header and an Adler-32 combined from
 * per-stripe checksums; Join copies the parts into one buffer.
 */
#include "output/Deflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace pictaro::output {

namespace {

constexpr std::size_t kWindow = 32768;

// A raw deflate stream (no zlib header or trailer: the stripes share one of each).
class TRawDeflater {
 public:
  explicit TRawDeflater(const TDeflateParams& Params) {
    // A window value of -15 gives a raw stream with the 32 KiB window the header announces; any
    // failure to set up is thrown as bad_alloc.
    if (deflateInit2(&Z_, Params.Level, Z_DEFLATED, -15, Params.MemLevel, Params.Strategy) != Z_OK)
      throw std::bad_alloc();
  }
  ~TRawDeflater() { deflateEnd(&Z_); }
  TRawDeflater(const TRawDeflater&) = delete;
  TRawDeflater& operator=(const TRawDeflater&) = delete;

  z_stream* operator->() { return &Z_; }
  z_stream* get() { return &Z_; }

 private:
  z_stream Z_{};
};

std::uint8_t* bytes(const std::uint8_t* Data) { return const_cast<std::uint8_t*>(Data); }

// Deflates Input after priming the window with Dictionary; the last stripe closes the
// stream, the others end with an empty stored block that aligns them to a byte.
TZlibStream::TPart deflateStripe(std::span<const std::uint8_t> Dictionary,
                                 std::span<const std::uint8_t> Input, bool Last,
                                 const TDeflateParams& Params) {
  TRawDeflater z(Params);
  if (!Dictionary.empty() && deflateSetDictionary(z.get(), bytes(Dictionary.data()),
                                                  static_cast<uInt>(Dictionary.size())) != Z_OK)
    throw std::runtime_error("deflateSetDictionary failed");

  std::size_t capacity = deflateBound(z.get(), static_cast<uLong>(Input.size())) + 64;
  TZlibStream::TPart out{std::make_unique_for_overwrite<std::uint8_t[]>(capacity), 0};
  z->next_in = bytes(Input.data());
  z->avail_in = static_cast<uInt>(Input.size());
  const int flush = Last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    z->next_out = out.Data.get() + out.Size;
    z->avail_out = static_cast<uInt>(capacity - out.Size);
    const int result = deflate(z.get(), flush);
    // Z_BUF_ERROR only says deflate could make no progress, as when the output is full, so it is
    // not treated as a failure.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
      throw std::runtime_error("deflate failed");
    out.Size = capacity - z->avail_out;
    // The last stripe stops only at Z_STREAM_END; the others stop once all input is taken and room
    // is left, since a full buffer may still hold back flush bytes.
    if (result == Z_STREAM_END || (!Last && z->avail_out > 0 && z->avail_in == 0)) break;
    // Out of room (the bound is not quite sharp for flushed streams): grow and go on.
    const std::size_t bigger = capacity * 2;
    auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(bigger);
    std::memcpy(grown.get(), out.Data.get(), out.Size);
    out.Data = std::move(grown);
    capacity = bigger;
  }
  return out;
}

TZlibStream::TPart bigEndian32(std::uint32_t Value) {
  TZlibStream::TPart part{std::make_unique<std::uint8_t[]>(4), 4};
  for (int i = 0; i < 4; ++i) part.Data[i] = static_cast<std::uint8_t>(Value >> (24 - 8 * i));
  return part;
}

// The two header bytes zlib itself writes for a 32 KiB window at this level.
TZlibStream::TPart zlibHeader(const TDeflateParams& Params) {
  // FLEVEL: 0 below level 2 or for Huffman-only, RLE and fixed strategies, 1 for levels 2 to 5, 2
  // for 6, 3 above.
  const unsigned levelFlags = Params.Level < 2 || Params.Strategy >= Z_HUFFMAN_ONLY ? 0
                              : Params.Level < 6                                    ? 1
                              : Params.Level == 6                                   ? 2
                                                                                    : 3;
  unsigned header = (0x78u << 8) | (levelFlags << 6);
  // Rounds up to a multiple of 31 as FCHECK requires: level 6 gives 0x7880 = 30848, remainder 3,
  // plus 28 makes 0x789C.
  header += 31 - header % 31;
  TZlibStream::TPart part{std::make_unique<std::uint8_t[]>(2), 2};
  part.Data[0] = static_cast<std::uint8_t>(header >> 8);
  part.Data[1] = static_cast<std::uint8_t>(header);
  return part;
}

}  // namespace

std::size_t TZlibStream::Size() const {
  std::size_t size = 0;
  for (const TPart& part : Parts) size += part.Size;
  return size;
}

std::vector<std::uint8_t> TZlibStream::Join() const {
  std::vector<std::uint8_t> all;
  all.reserve(Size());
  for (const TPart& part : Parts)
    all.insert(all.end(), part.Data.get(), part.Data.get() + part.Size);
  return all;
}

TZlibStream DeflateRows(std::size_t RowBytes, std::size_t Rows, const TRowSource& Source,
                        const TDeflateParams& Params) {
  // StripeBytes worth of whole rows, at least one and at most all: 4000-byte rows and 1 MiB
  // stripes give 262 rows; zero row size or zero StripeBytes makes one stripe.
  const std::size_t stripeRows = RowBytes == 0 || Params.StripeBytes == 0
                                     ? std::max<std::size_t>(Rows, 1)
                                     : std::clamp<std::size_t>(Params.StripeBytes / RowBytes, 1,
                                                               std::max<std::size_t>(Rows, 1));
  // Rounded up, and never zero, so an image without rows still yields one empty final stripe that
  // closes the stream.
  const std::size_t stripeCount = std::max<std::size_t>((Rows + stripeRows - 1) / stripeRows, 1);
  // Whole rows that cover the 32 KiB window before a stripe.
  const std::size_t windowRows = RowBytes == 0 ? 0 : (kWindow + RowBytes - 1) / RowBytes;

  struct TStripe {
    TZlibStream::TPart Out;
    std::uint32_t Adler = 1;
    std::size_t Length = 0;
  };
  std::vector<TStripe> stripes(stripeCount);
  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> errors;

  auto work = [&](std::exception_ptr& Error) {
    std::unique_ptr<std::uint8_t[]> input;
    std::size_t inputCapacity = 0;
    try {
      // Threads claim indexes from the shared counter, so each stripe is deflated exactly once
      // however many threads run.
      for (std::size_t i; (i = next.fetch_add(1)) < stripeCount;) {
        const std::size_t first = i * stripeRows;
        const std::size_t count = std::min(stripeRows, Rows - first);
        const std::size_t before = std::min(first, windowRows);
        const std::size_t size = (before + count) * RowBytes;
        if (size > inputCapacity) {
          input = std::make_unique_for_overwrite<std::uint8_t[]>(size);
          inputCapacity = size;
        }
        // The preceding rows are fetched together with the stripe into a reused buffer that grows
        // only when needed; only their last 32 KiB becomes the dictionary.
        if (size > 0) Source(first - before, before + count, input.get());
        const std::size_t dictionary = std::min(before * RowBytes, kWindow);
        const std::span<const std::uint8_t> data(input.get() + before * RowBytes, count * RowBytes);
        TStripe& stripe = stripes[i];
        stripe.Out = deflateStripe({data.data() - dictionary, dictionary}, data,
                                   i + 1 == stripeCount, Params);
        // Checksum of the stripe's own rows only; the stripes' sums are combined in order
        // afterwards.
        stripe.Adler = static_cast<std::uint32_t>(adler32_z(1, data.data(), data.size()));
        stripe.Length = data.size();
      }
    } catch (...) {
      Error = std::current_exception();
      next = stripeCount;  // the others stop after their current stripe
    }
  };

  // Threads 0 means one per hardware thread, at least one; never more than stripes, and the
  // calling thread works as the first of them.
  const unsigned cores = Params.Threads ? Params.Threads : std::thread::hardware_concurrency();
  const std::size_t threads = std::min<std::size_t>(std::max(cores, 1u), stripeCount);
  errors.resize(threads);
  {
    // The jthreads join when this block ends, so no thread still touches stripes or errors when
    // they are checked.
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(work, std::ref(errors[t]));
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the ones running do all stripes
      }
    }
    work(errors[0]);
  }
  for (const auto& error : errors)
    if (error) std::rethrow_exception(error);

  TZlibStream stream;
  stream.Parts.reserve(stripeCount + 2);
  stream.Parts.push_back(zlibHeader(Params));
  uLong adler = 1;
  for (TStripe& stripe : stripes) {
    // adler32_combine appends each stripe's checksum by its length, giving the Adler-32 of all
    // rows as if computed in one pass.
    adler = adler32_combine(adler, stripe.Adler, static_cast<z_off_t>(stripe.Length));
    stream.Parts.push_back(std::move(stripe.Out));
  }
  stream.Parts.push_back(bigEndian32(static_cast<std::uint32_t>(adler)));
  return stream;
}

}  // namespace pictaro::output
