#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Memory in whole pages from the system, starting on a huge page's boundary and offered
// to the kernel as huge pages (a hint: where it refuses, small pages serve). Each fresh
// 4 KiB page costs a fault at its first write, and inside a virtual machine a fault is
// dear; 2 MiB pages need 512 times fewer, and the kernel finds a buffer's pages for a
// pipe in far fewer steps. Given back whole when it goes.
class THugeMemory {
 public:
  // At least Bytes; none when the system gives no memory (errno tells why).
  static std::unique_ptr<THugeMemory> Map(std::size_t Bytes);
  ~THugeMemory();
  THugeMemory(const THugeMemory&) = delete;
  THugeMemory& operator=(const THugeMemory&) = delete;

  std::uint8_t* Data() const { return FAddress; }

 private:
  THugeMemory(std::uint8_t* Address, std::size_t Size) : FAddress(Address), FSize(Size) {}

  std::uint8_t* FAddress;
  std::size_t FSize;
};
