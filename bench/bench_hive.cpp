// The settings file parser on files of growing size, up to the 1 MiB a settings file may
// have: the time per mebibyte stays flat when the parser is linear in the file's size.
//   bench_hive [runs]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Timing.h"
#include "platform/Hive.h"

namespace {

// Size bytes of one key with many values, or of many keys with one value each: the two
// shapes in which a name lookup per line would make the parser quadratic.
std::string hiveText(std::size_t Size, bool ManyKeys) {
  std::string text = "Windows Registry Editor Version 5.00\n\n[Software\\Varnhold\\Pictaro]\n";
  for (int n = 0; text.size() < Size; ++n) {
    if (ManyKeys) text += "[Software\\Varnhold\\Pictaro\\K" + std::to_string(n) + "]\n";
    text += "\"Value" + std::to_string(n) + "\"=dword:0000002c\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  for (const bool manyKeys : {false, true}) {
    std::printf("%s\n", manyKeys ? "many keys, one value each" : "one key, many values");
    for (const std::size_t size : {64u << 10, 256u << 10, 1024u << 10}) {
      const std::string text = hiveText(size, manyKeys);
      const Timing t = measure(runs, [&] {
        if (!pictaro::platform::parseHive(text)) std::abort();
      });
      std::printf("  %5zu KiB: median %7.2f ms, %6.2f ms per MiB\n", size >> 10, t.median,
                  t.median * static_cast<double>(1 << 20) / static_cast<double>(text.size()));
    }
  }
}
