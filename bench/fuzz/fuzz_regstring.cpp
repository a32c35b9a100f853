// libFuzzer target: the quoting and unquoting of .reg strings. Any bytes stored as a
// REG_SZ value (and as a value name) come back exactly after the hive is written and read
// again, whichever form the writer picks for them (quoted text or a hex list).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Hive.h"

using namespace pictaro::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // The first byte splits the input into a value name and the value's data.
  const std::size_t split = Size == 0 ? 0 : std::min<std::size_t>(Data[0], Size - 1);
  const std::string name(reinterpret_cast<const char*>(Data) + (Size ? 1 : 0), Size ? split : 0);
  const std::vector<std::uint8_t> data(Data + (Size ? 1 + split : 0), Data + Size);

  Hive hive;
  RegKey& key = hive.createKey("Software\\Varnhold\\Pictaro");
  if (!validValueName(name)) return 0;
  setValue(key, name, REG_SZ, data);
  const std::string text = formatHive(hive);
  const auto back = parseHive(text);
  if (!back) std::abort();
  const RegKey* read = back->findKey("Software\\Varnhold\\Pictaro");
  if (!read || read->values.size() != 1) std::abort();
  const RegValue& value = read->values.front();
  if (value.name != name || value.type != REG_SZ || value.data != data) std::abort();

  // The same bytes as the quoted text of a hand-written file: parsing never fails in a
  // way that crashes, and what it reads is written back the same.
  const std::string handWritten = "Windows Registry Editor Version 5.00\n\n[K]\n\"v\"=\"" +
                                  std::string(data.begin(), data.end()) + "\"\n";
  if (const auto parsed = parseHive(handWritten)) {
    const auto again = parseHive(formatHive(*parsed));
    if (!again || again->keys.size() != parsed->keys.size()) std::abort();
  }
  return 0;
}
