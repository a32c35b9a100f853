#include "output/Lzw.h"

#include <algorithm>
#include <array>
#include <memory>

namespace pictaro::output {

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxBits = 12;

// Codes packed LSB first into sub-blocks; the length byte of a block is filled in when
// the block is complete.
class TCodeWriter {
 public:
  explicit TCodeWriter(std::vector<std::uint8_t>& Out) : Out_(Out) { startBlock(); }

  void Put(unsigned Code, int Bits) {
    Pending_ |= static_cast<std::uint32_t>(Code) << PendingBits_;
    PendingBits_ += Bits;
    while (PendingBits_ >= 8) {
      byte(static_cast<std::uint8_t>(Pending_));
      Pending_ >>= 8;
      PendingBits_ -= 8;
    }
  }
  void Finish() {
    if (PendingBits_ > 0) byte(static_cast<std::uint8_t>(Pending_));
    if (Out_.size() - BlockStart_ > 1)
      Out_[BlockStart_] = static_cast<std::uint8_t>(Out_.size() - BlockStart_ - 1);
    else
      Out_.pop_back();  // an empty block would end the data early
    Out_.push_back(0);
  }

 private:
  void startBlock() {
    BlockStart_ = Out_.size();
    Out_.push_back(0);
  }
  void byte(std::uint8_t Byte) {
    Out_.push_back(Byte);
    if (Out_.size() - BlockStart_ == 256) {
      Out_[BlockStart_] = 255;
      startBlock();
    }
  }

  std::vector<std::uint8_t>& Out_;
  std::size_t BlockStart_ = 0;
  std::uint32_t Pending_ = 0;
  int PendingBits_ = 0;
};

// String table: (prefix code, next index) -> code, open addressing. A clear empties only
// this small table, which with noisy images happens every few thousand pixels.
class TStringTable {
 public:
  static constexpr std::size_t kSize = 8192;  // twice the codes: short probe runs

  void Clear() { Keys_.fill(kEmpty); }
  // The code of Key, or -1 (with Slot set to where Key goes).
  int Find(std::uint32_t Key, std::size_t& Slot) const {
    Slot = (Key * 2654435761u >> 19) & (kSize - 1);
    while (Keys_[Slot] != kEmpty) {
      if (Keys_[Slot] == Key) return Codes_[Slot];
      Slot = (Slot + 1) & (kSize - 1);
    }
    return -1;
  }
  void Add(std::size_t Slot, std::uint32_t Key, int Code) {
    Keys_[Slot] = Key;
    Codes_[Slot] = static_cast<std::uint16_t>(Code);
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  std::array<std::uint32_t, kSize> Keys_{};
  std::array<std::uint16_t, kSize> Codes_{};
};

}  // namespace

std::vector<std::uint8_t> LzwEncode(std::span<const std::uint8_t> Indices, int MinCodeSize) {
  std::vector<std::uint8_t> out;
  out.reserve(Indices.size() / 2 + 64);
  TCodeWriter writer(out);
  const int clear = 1 << MinCodeSize;
  const int end = clear + 1;
  auto table = std::make_unique<TStringTable>();
  table->Clear();
  int next = clear + 2;
  int bits = MinCodeSize + 1;

  writer.Put(static_cast<unsigned>(clear), bits);
  if (!Indices.empty()) {
    int prefix = Indices[0];
    for (std::size_t i = 1; i < Indices.size(); ++i) {
      const std::uint8_t index = Indices[i];
      const std::uint32_t key = static_cast<std::uint32_t>(prefix) << 8 | index;
      std::size_t slot = 0;
      const int code = table->Find(key, slot);
      if (code >= 0) {
        prefix = code;
        continue;
      }
      writer.Put(static_cast<unsigned>(prefix), bits);
      if (next < kMaxCodes) {
        table->Add(slot, key, next++);
        // The reader adds each entry one code later than we do, so it widens its codes
        // just as we pass the power of two.
        if (next > (1 << bits) && bits < kMaxBits) ++bits;
      } else {
        writer.Put(static_cast<unsigned>(clear), bits);
        table->Clear();
        next = clear + 2;
        bits = MinCodeSize + 1;
      }
      prefix = index;
    }
    writer.Put(static_cast<unsigned>(prefix), bits);
    // Reading that last code, the reader adds the entry we added last and may widen
    // before it reads the end code.
    if (next >= (1 << bits) && bits < kMaxBits) ++bits;
  }
  writer.Put(static_cast<unsigned>(end), bits);
  writer.Finish();
  return out;
}

}  // namespace pictaro::output
