#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include "lib/Translate.h"

namespace {

QByteArray shippedTable() {
  QFile file(QStringLiteral(":/translate"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entries of the shipped table, each a list of "code=text" lines.
QList<QStringList> shippedEntries() {
  QByteArray bytes = shippedTable();
  bytes.remove(0, 3);  // the byte-order mark
  QList<QStringList> entries;
  for (const QString& block : QString::fromUtf8(bytes).split(QStringLiteral("\r\n\r\n")))
    entries.append(block.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
  return entries;
}

// Every test starts and ends with no language and the shipped table.
class Translate : public ::testing::Test {
 protected:
  void SetUp() override { ResetTranslationsForTest(); }
  void TearDown() override { ResetTranslationsForTest(); }
};

}  // namespace

TEST(TranslateResource, IsUtf8WithByteOrderMarkAndCrLfAfterEveryLine) {
  const QByteArray bytes = shippedTable();
  ASSERT_FALSE(bytes.isEmpty()) << "the table is not embedded as :/translate";
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(bytes.endsWith("\r\n"));
  EXPECT_EQ(bytes.count('\r'), bytes.count("\r\n"));
  EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
  EXPECT_FALSE(bytes.contains("\r\n\r\n\r\n")) << "entries are separated by one empty line";
  EXPECT_FALSE(bytes.contains(" \r\n")) << "a line ends in a blank";
}

TEST(TranslateResource, HoldsFiftyFourEntriesAndMoreEachInAllFourLanguages) {
  const auto entries = shippedEntries();
  // The program's own messages follow the 54 entries it started with, in all four
  // languages.
  ASSERT_GE(entries.size(), 54);
  qsizetype lines = 0;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    // Entry 21, "순차적 #2", once lacked its Japanese line: the menu showed Korean there.
    const QStringList expected{"ko", "en", "ja", "ru"};
    QStringList codes;
    for (const QString& line : entries[i]) codes.append(line.section(u'=', 0, 0));
    EXPECT_EQ(codes, expected) << "entry " << i + 1;
    if (i < 54) lines += entries[i].size();
  }
  EXPECT_EQ(lines, 216);

  EXPECT_EQ(entries[14], (QStringList{QStringLiteral("ko=바른홀드"), "en=Varnhold", "ja=Varnhold",
                                      "ru=Varnhold"}));
  for (const QString& line : entries[43])
    EXPECT_EQ(line.count(QStringLiteral("\\n\\n")), 1) << line.toStdString();
}

TEST(TranslateResource, MessagesAddedAfterTheFirstFiftyFourHaveEveryLanguageAndTheirPlaceholders) {
  const auto entries = shippedEntries();
  for (qsizetype i = 54; i < entries.size(); ++i) {
    QStringList codes;
    for (const QString& line : entries[i]) codes.append(line.section(u'=', 0, 0));
    EXPECT_EQ(codes, (QStringList{"ko", "en", "ja", "ru"})) << "entry " << i + 1;
    // A translation that loses %1 or %2 would show a sentence without its file or reason.
    const QString korean = entries[i].first().section(u'=', 1);
    for (const QString& line : entries[i])
      for (const char* mark : {"%1", "%2"})
        EXPECT_EQ(line.contains(QLatin1String(mark)), korean.contains(QLatin1String(mark)))
            << line.toStdString();
  }
}

TEST_F(Translate, WithoutALanguageEveryTextIsUnchanged) {
  EXPECT_TRUE(CurrentLanguage().isEmpty());
  for (const char* text : {"저장폴더 설정", "Open Folder", "a\\nb", "-"})
    EXPECT_EQ(TranslateText(QString::fromUtf8(text)), QString::fromUtf8(text));
  TranslateComponents(nullptr, QString());
  EXPECT_TRUE(CurrentLanguage().isEmpty());
}

TEST_F(Translate, LooksUpTheFirstEntryHoldingTheTextInAnyLanguage) {
  struct Case {
    const char* language;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"en", "저장폴더 설정", "Folder setting"},
      {"en", "Folder setting", "Folder setting"},
      {"ru", "Folder setting", "Настройка папки сохранения"},
      {"ko", "Open Folder", "폴더열기"},  // entry 14 comes before entry 16
      {"ko", "Открыть папку сохранения", "저장폴더 열기"},
      {"ko", "Varnhold", "바른홀드"},
      {"ja", "OK", "オーケー"},
      {"ja", "순차적 #2", "自動インクリメント番号 #2"},
      {"ja", "Порядковый номер #2", "自動インクリメント番号 #2"},
      {"en", "복사", "Copy"},
      {"ru", "영역지정 - Pictaro", "Область захвата - Pictaro"},
      {"ja", "순차적 #1", "自動インクリメント番号 #1"},
      {"zh", "저장폴더 설정", "저장폴더 설정"},
      {"en", "-", "-"},
      {"en", "123", "123"},
      {"en", "", ""},
      {"en", "folder setting", "folder setting"},  // case counts
      {"en", "ko=저장폴더 설정", "ko=저장폴더 설정"},
  };
  for (const auto& c : cases) {
    TranslateComponents(nullptr, QString::fromLatin1(c.language));
    EXPECT_EQ(TranslateText(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
        << c.language << ": " << c.text;
  }
}

TEST_F(Translate, BackslashNBecomesACarriageReturnOnceALanguageIsSet) {
  const QString korean =
      QStringLiteral("알수없는 프로그램이 단축키를 사용중입니다.\\n\\n단축키를 변경해주세요.");
  for (const char* language : {"ko", "en", "ja", "ru"}) {
    TranslateComponents(nullptr, QString::fromLatin1(language));
    const QString text = TranslateText(korean);
    EXPECT_EQ(text.count(u'\r'), 2) << language;
    EXPECT_FALSE(text.contains(u'\n')) << language;
    EXPECT_FALSE(text.contains(u'\\')) << language;
  }
  EXPECT_EQ(TranslateText(QStringLiteral("An unknown program is using the shortcut key.\\n\\n"
                                         "Please change the shortcut key.")),
            QStringLiteral("Неизвестная программа использует горячую клавишу.\r\r"
                           "Пожалуйста, измените горячую клавишу."));
  // Also a text no entry holds.
  EXPECT_EQ(TranslateText(QStringLiteral("x\\ny\\")), QStringLiteral("x\ry\\"));
}

TEST_F(Translate, ReadsAnyLineBreakAndTheTextAfterTheFirstEqualsSign) {
  LoadTranslations(QByteArray("\xEF\xBB\xBFko=a=b\ren=A=B\n\nko=c\r\nen=\r\nja=C\r\n"));
  TranslateComponents(nullptr, QStringLiteral("en"));
  EXPECT_EQ(TranslateText(QStringLiteral("a=b")), QStringLiteral("A=B"));
  EXPECT_EQ(TranslateText(QStringLiteral("b")), QStringLiteral("b"));
  // An empty English text is no text: the program's own shows.
  EXPECT_EQ(TranslateText(QStringLiteral("C")), QStringLiteral("c"));
  EXPECT_EQ(GetBlockText(0), QStringLiteral("A=B"));
  EXPECT_EQ(GetBlockText(1), QStringLiteral("A=B"));
  EXPECT_EQ(GetBlockText(2), QString());  // the empty line ends the entry at once
  EXPECT_EQ(GetBlockText(99), QString());
  TranslateComponents(nullptr, QStringLiteral("ja"));
  EXPECT_EQ(TranslateText(QStringLiteral("c")), QStringLiteral("C"));
  TranslateComponents(nullptr, QStringLiteral("ko"));  // the byte-order mark is not the code's
  EXPECT_EQ(TranslateText(QStringLiteral("A=B")), QStringLiteral("a=b"));
}

// Before, a caption kept whatever language it showed when its entry lacked the new one:
// Russian stayed Russian in the Japanese interface.
TEST_F(Translate, AnEntryWithoutTheLanguageShowsTheProgramsOwnText) {
  LoadTranslations(QByteArray("ko=a\r\nen=b\r\nru=c\r\n\r\nen=d\r\nru=e\r\n"));
  const struct {
    const char* language;
    const char* text;
    const char* expected;
  } cases[] = {
      {"ja", "a", "a"}, {"ja", "b", "a"}, {"ja", "c", "a"},
      {"ru", "b", "c"}, {"ja", "d", "d"},  // no Korean line either: the text stays
  };
  for (const auto& c : cases) {
    TranslateComponents(nullptr, QString::fromLatin1(c.language));
    EXPECT_EQ(TranslateText(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
        << c.language << ": " << c.text;
  }
}

TEST_F(Translate, AMissingTableLeavesEveryTextAsItIs) {
  LoadTranslations(QByteArray());
  TranslateComponents(nullptr, QStringLiteral("en"));
  EXPECT_EQ(TranslateText(QStringLiteral("저장폴더 설정")), QStringLiteral("저장폴더 설정"));
}

TEST_F(Translate, AComboBoxKeepsItsSelectionAndReportsNoChoice) {
  QComboBox combo;
  combo.addItems({QStringLiteral("없음"), QStringLiteral("캡쳐 전 소리"), QStringLiteral("-")});
  combo.setCurrentIndex(1);
  int activated = 0;
  int changed = 0;
  QObject::connect(&combo, &QComboBox::activated, [&] { ++activated; });
  QObject::connect(&combo, &QComboBox::currentIndexChanged, [&] { ++changed; });

  TranslateComponents(&combo, QStringLiteral("en"));

  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(combo.itemText(0), QStringLiteral("None"));
  EXPECT_EQ(combo.itemText(1), QStringLiteral("Before capture"));
  EXPECT_EQ(combo.itemText(2), QStringLiteral("-"));
  EXPECT_EQ(activated, 0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(CurrentLanguage(), QStringLiteral("en"));
}

TEST_F(Translate, AWindowTranslatesEveryCaptionItOwnsOnce) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("언어 설정"));
  auto* label = new QLabel(QStringLiteral("넓이 :"), &window);
  auto* save = new QPushButton(QStringLiteral("저장폴더 열기"), &window);
  auto* open = new QPushButton(QStringLiteral("폴더열기"), &window);
  auto* check = new QCheckBox(QStringLiteral("사운드 포함"), &window);
  auto* group = new QGroupBox(QStringLiteral("녹화 설정"), &window);
  auto* inGroup = new QLabel(QStringLiteral("로그 기록"), group);
  auto* edit = new QLineEdit(QStringLiteral("확인"), &window);
  auto* combo = new QComboBox(&window);
  combo->addItems({QStringLiteral("클립보드"), QStringLiteral("프린터")});
  auto* menu = new QMenu(QStringLiteral("저장폴더 열기"), &window);
  auto* action = menu->addAction(QStringLiteral("종료하기"));
  menu->addSeparator();
  auto* submenu = menu->addMenu(QStringLiteral("저장폴더 열기"));
  auto* nested = submenu->addAction(QStringLiteral("감추기"));
  auto* unknown = new QLabel(QStringLiteral("123"), &window);

  TranslateComponents(&window, QStringLiteral("en"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Language"));
  EXPECT_EQ(label->text(), QStringLiteral("Width :"));
  EXPECT_EQ(save->text(), QStringLiteral("Open Folder"));
  EXPECT_EQ(open->text(), QStringLiteral("Open Folder"));
  EXPECT_EQ(check->text(), QStringLiteral("Include sound"));
  EXPECT_EQ(group->title(), QStringLiteral("Recoder setting"));
  EXPECT_EQ(inGroup->text(), QStringLiteral("Logging"));
  EXPECT_EQ(edit->text(), QStringLiteral("확인"));
  EXPECT_EQ(combo->itemText(0), QStringLiteral("클립보드"));
  EXPECT_EQ(combo->itemText(1), QStringLiteral("프린터"));
  EXPECT_EQ(menu->title(), QStringLiteral("Open Folder"));
  EXPECT_EQ(action->text(), QStringLiteral("Quit"));
  EXPECT_EQ(submenu->title(), QStringLiteral("Open Folder"));
  EXPECT_EQ(nested->text(), QStringLiteral("Hide"));
  EXPECT_EQ(unknown->text(), QStringLiteral("123"));

  // Two entries hold "Open Folder" in English: each caption goes back to its own.
  TranslateComponents(&window, QStringLiteral("ru"));
  EXPECT_EQ(save->text(), QStringLiteral("Открыть папку сохранения"));
  EXPECT_EQ(open->text(), QStringLiteral("Открыть папку"));
  EXPECT_EQ(submenu->title(), QStringLiteral("Открыть папку сохранения"));

  TranslateComponents(&window, QStringLiteral("ko"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("언어 설정"));
  EXPECT_EQ(save->text(), QStringLiteral("저장폴더 열기"));
  EXPECT_EQ(open->text(), QStringLiteral("폴더열기"));
  EXPECT_EQ(menu->title(), QStringLiteral("저장폴더 열기"));
  EXPECT_EQ(submenu->title(), QStringLiteral("저장폴더 열기"));
  EXPECT_EQ(nested->text(), QStringLiteral("감추기"));
  EXPECT_EQ(combo->itemText(0), QStringLiteral("클립보드"));

  // A caption the program changes itself is translated from its new text.
  label->setText(QStringLiteral("높이 :"));
  TranslateComponents(&window, QStringLiteral("en"));
  EXPECT_EQ(label->text(), QStringLiteral("Height :"));
}

// The items of a list shared by two entries in one language ("OK") come back to their
// own entries in the next, and an item the program renames is taken as renamed.
TEST_F(Translate, AComboBoxTranslatesEachItemFromItsOwnText) {
  QComboBox combo;
  combo.addItems({QStringLiteral("확인"), QStringLiteral("선택"), QStringLiteral("적용")});
  TranslateComponents(&combo, QStringLiteral("en"));
  EXPECT_EQ(combo.itemText(1), QStringLiteral("OK"));
  TranslateComponents(&combo, QStringLiteral("ja"));
  EXPECT_EQ(combo.itemText(0), QStringLiteral("オーケー"));
  EXPECT_EQ(combo.itemText(2), QStringLiteral("適用する"));
  combo.setItemText(0, QStringLiteral("취소"));
  TranslateComponents(&combo, QStringLiteral("en"));
  EXPECT_EQ(combo.itemText(0), QStringLiteral("Cancel"));
  EXPECT_EQ(combo.itemText(2), QStringLiteral("Apply"));
}

// A text shown in two places (a submenu's title is its menu action's text, a tool button
// shows its default action's text) must still be translated once: with this table a second
// translation turns "b" into "c".
TEST_F(Translate, ACaptionReachedTwiceIsTranslatedOnce) {
  LoadTranslations(QByteArray("ko=b\r\nen=c\r\n\r\nko=a\r\nen=b\r\n"));
  QWidget window;
  auto* action = new QAction(QStringLiteral("a"), &window);
  auto* tool = new QToolButton(&window);
  tool->setDefaultAction(action);
  auto* menu = new QMenu(QStringLiteral("a"), &window);
  auto* submenu = menu->addMenu(QStringLiteral("a"));
  auto* separator = menu->addSeparator();

  TranslateComponents(&window, QStringLiteral("en"));

  EXPECT_EQ(action->text(), QStringLiteral("b"));
  EXPECT_EQ(tool->text(), QStringLiteral("b"));
  EXPECT_EQ(menu->title(), QStringLiteral("b"));
  EXPECT_EQ(submenu->title(), QStringLiteral("b"));
  EXPECT_TRUE(separator->isSeparator());
  EXPECT_TRUE(separator->text().isEmpty());
}

// Qt draws the buttons of message boxes and the folder dialog itself: they follow the
// interface's language, also back to English.
TEST_F(Translate, QtsOwnButtonsFollowTheLanguage) {
  const auto yes = [] {
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text().remove(u'&');
  };
  const struct {
    const char* language;
    const char* expected;
  } cases[] = {{"ru", "Да"}, {"ja", "はい"}, {"ko", "예"}, {"en", "Yes"}};
  for (const auto& c : cases) {
    TranslateComponents(nullptr, QString::fromLatin1(c.language));
    EXPECT_TRUE(yes().startsWith(QString::fromUtf8(c.expected)))
        << c.language << ": " << yes().toStdString();
  }
}
