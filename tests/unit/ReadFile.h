#pragma once

#include <fstream>
#include <iterator>
#include <string>

// The whole content of a file, empty when it cannot be read: as text, or as any container of
// bytes.
template <class Bytes = std::string>
Bytes readFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
