// libFuzzer target: the settings hive parser. Any text either fails to parse or gives a
// hive that the formatter writes out and the parser reads back as the same hive.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Hive.h"

using namespace pictaro::platform;

namespace {

bool same(const Hive& a, const Hive& b) {
  if (a.keys.size() != b.keys.size()) return false;
  for (std::size_t k = 0; k < a.keys.size(); ++k) {
    const RegKey& x = a.keys[k];
    const RegKey& y = b.keys[k];
    if (x.path != y.path || x.values.size() != y.values.size()) return false;
    for (std::size_t v = 0; v < x.values.size(); ++v)
      if (x.values[v].name != y.values[v].name || x.values[v].type != y.values[v].type ||
          x.values[v].data != y.values[v].data)
        return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  const auto hive = parseHive(text);
  if (!hive) return 0;
  const auto again = parseHive(formatHive(*hive));
  if (!again || !same(*hive, *again)) std::abort();
  return 0;
}
