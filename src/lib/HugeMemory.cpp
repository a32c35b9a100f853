/*
 * Rounds the request up to whole 2 MiB pages and maps one huge page extra. It then unmaps both
 * ends so the rest starts on a boundary and advises huge pages for it.
 */
#include "lib/HugeMemory.h"

#include <sys/mman.h>

std::unique_ptr<THugeMemory> THugeMemory::Map(std::size_t Bytes) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  const std::size_t body = (Bytes + kHuge - 1) / kHuge * kHuge;
  const std::size_t mapped = body + kHuge;  // room to start on a huge page's boundary
  void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto first = reinterpret_cast<std::uintptr_t>(raw);
  // Bytes 3 MiB gives body 4 MiB and mapped 6 MiB; if raw lies 1 MiB past a boundary, head and
  // tail are 1 MiB each.
  const std::uintptr_t start = (first + kHuge - 1) & ~(kHuge - 1);
  const std::size_t head = start - first;
  if (head) ::munmap(raw, head);
  if (mapped - head - body) ::munmap(reinterpret_cast<void*>(start + body), mapped - head - body);
  auto* address = reinterpret_cast<std::uint8_t*>(start);
  ::madvise(address, body, MADV_HUGEPAGE);
  return std::unique_ptr<THugeMemory>(new THugeMemory(address, body));
}

THugeMemory::~THugeMemory() { ::munmap(FAddress, FSize); }
