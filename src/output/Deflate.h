#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace pictaro::output {

struct TDeflateParams {
  int Level = 7;
  // 8 or 9. 9 doubles the hash table and the block buffer for no gain in size on screen
  // content (a 1920x1080 desktop: 0.01 %; a 1000x10000 web page: 0.2 % larger), and its
  // tables no longer stay in the cache: 8 compresses that page in two thirds of the time.
  int MemLevel = 8;
  int Strategy = 0;  // Z_DEFAULT_STRATEGY
  // Threads that compress, the calling thread among them; 0 for one per core.
  unsigned Threads = 0;
  // Uncompressed bytes per stripe, rounded to whole rows; 0 for a single stripe.
  std::size_t StripeBytes = 512 * 1024;
};

// A complete zlib stream (header, deflate data, Adler-32) in consecutive parts.
class TZlibStream {
 public:
  struct TPart {
    std::unique_ptr<std::uint8_t[]> Data;
    std::size_t Size = 0;
  };
  std::vector<TPart> Parts;

  std::size_t Size() const;
  // The parts as one contiguous buffer (for tests and small streams).
  std::vector<std::uint8_t> Join() const;
};

// Writes rows First .. First+Count-1 of the data to compress, each RowBytes long, to Out.
// Called from several threads at once, for different rows.
using TRowSource = std::function<void(std::size_t First, std::size_t Count, std::uint8_t* Out)>;

// Compresses Rows rows into one zlib stream, in horizontal stripes deflated in parallel.
// Each stripe starts with the previous 32 KiB of input as its dictionary, so matches
// across stripe borders are found as in a single-threaded stream; stripes end on a
// byte boundary (a sync flush) so that their outputs simply concatenate. A row source
// may be asked for rows more than once (the dictionary of the next stripe), so it must
// give the same bytes each time.
TZlibStream DeflateRows(std::size_t RowBytes, std::size_t Rows, const TRowSource& Source,
                        const TDeflateParams& Params = {});

}  // namespace pictaro::output
