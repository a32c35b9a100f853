#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MainControls.h"
#include "TempHome.h"
#include "app/Links.h"
#include "app/Pictaro.h"
#include "lib/Scale.h"
#include "lib/Translate.h"
#include "lib/TrayIcon.h"
#include "lib/Version.h"

TEST(ScaleValue, RoundsHalvesToTheEvenNeighbour) {
  const struct {
    int n;
    double scale;
    int expected;
  } cases[] = {
      {82, 1.0, 82},  {145, 1.0, 145}, {82, 1.5, 123}, {145, 1.5, 218},  // 217.5
      {1, 1.5, 2},    {3, 1.5, 4},     {5, 1.5, 8},    {7, 1.25, 9},     // 8.75
      {10, 1.25, 12}, {14, 1.25, 18},  {0, 2.0, 0},    {-3, 1.5, -4},    // -4.5
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScaleValueBy(c.n, c.scale), c.expected) << c.n << "@" << c.scale;
}

TEST(ProductPage, CarriesThePathAndTheVersionOnTheConfiguredHost) {
  TempHome home;
  qputenv("PICTARO_LINK_HOST", "links.example.test");
  EXPECT_EQ(ProductPage(),
            "https://links.example.test/pictaro?v=" + GetAppVersion(QStringLiteral("%d.%d.%d.%d")));
  qunsetenv("PICTARO_LINK_HOST");
  EXPECT_TRUE(ProductPage().startsWith("https://" PICTARO_LINK_HOST "/pictaro?v="));
}

namespace {

// One caption the user reads, and where.
struct Caption {
  const QObject* owner;
  std::string where;
  QString text;
};

std::string nameOf(const QObject* Object) {
  std::string name = Object->metaObject()->className();
  if (!Object->objectName().isEmpty()) name += " " + Object->objectName().toStdString();
  return name;
}

// Every caption the window shows at one time or another: its title and its message
// boxes', the labels, buttons and group titles of every card, every item of its lists,
// every item and submenu of its menus (the tray icon's menu is the window's own, the
// items shown only while recording too), every tooltip and the tray icon's.
std::vector<Caption> captionsOf(const TFrmPictaro& Window) {
  std::vector<Caption> all;
  const auto add = [&](const QObject* Owner, const char* What, const QString& Text) {
    if (!Text.isEmpty()) all.push_back({Owner, nameOf(Owner) + " " + What, Text});
  };
  add(&Window, "title", Window.windowTitle());
  add(&Window, "title of its message boxes", QApplication::applicationDisplayName());
  // The tray's tooltip names the program and its version.
  add(Window.Tray(), "tooltip",
      QString(Window.Tray()->Hint())
          .remove(GetAppVersion(QStringLiteral("%d.%d.%d.%d")))
          .trimmed());
  for (const QWidget* widget : Window.findChildren<QWidget*>()) {
    add(widget, "tooltip", widget->toolTip());
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
      add(label, "text", label->text());
    } else if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      add(button, "text", button->text());
    } else if (auto* group = qobject_cast<const QGroupBox*>(widget)) {
      add(group, "title", group->title());
    } else if (auto* list = qobject_cast<const QComboBox*>(widget)) {
      for (int i = 0; i < list->count(); ++i) add(list, "item", list->itemText(i));
    } else if (auto* menu = qobject_cast<const QMenu*>(widget)) {
      add(menu, "title", menu->title());
      for (const QAction* item : menu->actions()) {
        if (item->isSeparator() || item->menu()) continue;  // a submenu counts by its title
        add(item, "item", item->text());
        // Unset, an item's tooltip is its text.
        if (item->toolTip() != QString(item->text()).remove(u'&'))
          add(item, "tooltip", item->toolTip());
      }
    }
  }
  return all;
}

// The translation table: each entry's texts by language code, found by the Korean one.
std::map<QString, std::map<QString, QString>> tableByKorean() {
  QFile file(QStringLiteral(":/translate"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  std::map<QString, std::map<QString, QString>> entries;
  const QString text = QString::fromUtf8(file.readAll()).remove(QChar(0xFEFF));
  for (const QString& block : text.split(QStringLiteral("\r\n\r\n"))) {
    std::map<QString, QString> entry;
    for (const QString& line : block.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
      entry[line.section(u'=', 0, 0)] = line.section(u'=', 1).replace(QStringLiteral("\\n"), "\r");
    if (entry.contains(QStringLiteral("ko")) && !entries.contains(entry["ko"]))
      entries[entry["ko"]] = entry;
  }
  return entries;
}

QString lineOf(const std::map<QString, QString>& Entry, const char* Language) {
  const auto line = Entry.find(QString::fromLatin1(Language));
  return line == Entry.end() ? QString() : line->second;
}

bool hasLetter(const QString& Text) {
  return std::any_of(Text.begin(), Text.end(), [](QChar c) { return c.isLetter(); });
}

// Whether a letter of Text belongs to Script.
bool uses(const QString& Text, QChar::Script Script) {
  return std::any_of(Text.begin(), Text.end(), [Script](QChar c) { return c.script() == Script; });
}

// Whether Text is written as Language writes: Japanese in kana or kanji, Russian in
// Cyrillic letters, English in Latin ones only; in none of them in Hangul.
bool writtenIn(const QString& Text, const QString& Language) {
  if (uses(Text, QChar::Script_Hangul)) return false;
  if (Language == QLatin1String("ja"))
    return uses(Text, QChar::Script_Hiragana) || uses(Text, QChar::Script_Katakana) ||
           uses(Text, QChar::Script_Han);
  if (Language == QLatin1String("ru")) return uses(Text, QChar::Script_Cyrillic);
  return !uses(Text, QChar::Script_Hiragana) && !uses(Text, QChar::Script_Katakana) &&
         !uses(Text, QChar::Script_Han) && !uses(Text, QChar::Script_Cyrillic);
}

// A name no language translates: a format or code in capitals and digits ("PNG", "MP4").
bool isCode(const QString& Text) {
  static const QRegularExpression code(QStringLiteral("^[A-Z0-9]+$"));
  return code.match(Text).hasMatch();
}

}  // namespace

// A caption the table lacks, or lacks in one language, shows the Korean it was written in;
// one the program sets around the table shows in no language at all.
TEST(MainWindowCaptions, EveryCaptionOfTheWindowItsMenusAndItsTrayIsInTheChosenLanguage) {
  TempHome home;
  qputenv("LANG", "ko_KR.UTF-8");
  TFrmPictaro window(QStringList{QStringLiteral("pictaro")});
  const auto guard = qScopeGuard([] { ResetTranslationsForTest(); });
  const auto table = tableByKorean();
  ASSERT_FALSE(table.empty()) << "the table is not embedded as :/translate";

  // Each language is named in its own: whoever cannot read the interface finds theirs.
  const std::pair<QAction*, const char*> languages[] = {{Controls(window).ChkLangKo, "한국어"},
                                                        {Controls(window).ChkLangEn, "English"},
                                                        {Controls(window).ChkLangJa, "日本語"},
                                                        {Controls(window).ChkLangRu, "русский"}};
  const auto korean = captionsOf(window);
  ASSERT_GT(korean.size(), 40u);
  for (const auto& [item, code] :
       {std::pair{Controls(window).ChkLangEn, "en"}, std::pair{Controls(window).ChkLangJa, "ja"},
        std::pair{Controls(window).ChkLangRu, "ru"}}) {
    SCOPED_TRACE(code);
    const QString language = QString::fromLatin1(code);
    item->trigger();
    ASSERT_EQ(window.InterfaceLanguage(), language);
    for (const auto& [named, name] : languages) EXPECT_EQ(named->text(), QString::fromUtf8(name));
    const auto shown = captionsOf(window);
    ASSERT_EQ(shown.size(), korean.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const QString& source = korean[i].text;
      const QString& text = shown[i].text;
      const std::string where =
          shown[i].where + " \"" + source.toStdString() + "\" shows \"" + text.toStdString() + "\"";
      if (std::any_of(std::begin(languages), std::end(languages),
                      [&](const auto& Named) { return Named.first == shown[i].owner; }) ||
          shown[i].owner == Controls(window).LblColor || !hasLetter(source))
        continue;  // a language's name, the colour under the pointer, a number or a time
      const auto entry = table.find(source);
      if (entry == table.end()) {
        EXPECT_TRUE(isCode(source) && text == source)
            << where << ": no entry of the table holds it";
        continue;
      }
      const QString line = lineOf(entry->second, code);
      if (line.isEmpty()) {
        ADD_FAILURE() << where << ": its entry has no line for this language";
        continue;
      }
      EXPECT_EQ(text, line) << where;
      // The same in every language, it is a name ("Pictaro", "Varnhold").
      const bool name = lineOf(entry->second, "en") == lineOf(entry->second, "ja") &&
                        lineOf(entry->second, "ja") == lineOf(entry->second, "ru");
      EXPECT_TRUE(name || isCode(text) || writtenIn(text, language))
          << where << ": not written in the language";
    }
  }
}
