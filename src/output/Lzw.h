#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pictaro::output {

// GIF's variant of LZW: codes start at MinCodeSize + 1 bits and grow to 12, a clear code
// restarts the table when it is full (4096 codes), and the codes are packed from the
// least significant bit up. Returns the image data as a GIF stores it after its code size
// byte: sub-blocks of at most 255 bytes, each after its length, and an empty block last.
// Every index must be below 2^MinCodeSize; MinCodeSize is 2..8.
std::vector<std::uint8_t> LzwEncode(std::span<const std::uint8_t> Indices, int MinCodeSize);

}  // namespace pictaro::output
