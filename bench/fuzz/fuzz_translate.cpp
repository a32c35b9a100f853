// libFuzzer target: the translation table parser and lookups. Any resource text loads,
// and looking up any of its texts, in any language, returns without fault.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "lib/Translate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const QByteArray resource(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  LoadTranslations(resource);
  const QStringList lines = QString::fromUtf8(resource).split(QLatin1Char('\n'));
  for (const char* language : {"ko", "en", "ja", "ru", "="}) {
    TranslateComponents(nullptr, QString::fromLatin1(language));
    for (qsizetype i = 0; i < lines.size() && i < 16; ++i) {
      const QString& line = lines.at(i);
      const QString text = line.mid(line.indexOf(QLatin1Char('=')) + 1);
      const QString translated = TranslateText(text);
      // A line break written as backslash-n never survives a lookup.
      if (translated.contains(QStringLiteral("\\n"))) std::abort();
      (void)GetBlockText(static_cast<int>(i));
    }
    (void)GetBlockText(-1);
    (void)GetBlockText(static_cast<int>(lines.size()) + 5);
  }
  ResetTranslationsForTest();
  return 0;
}
