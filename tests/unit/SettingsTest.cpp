/*
 * Starts the whole main window in a throw-away home and checks both what its controls show and
 * what it stores. Each test seeds values through TConfig before start(), then reads the controls
 * through Controls(w) and the stored values through TConfig, or by parsing the hive file directly.
 * TempHome points HOME and XDG_CONFIG_HOME into a temporary folder, so every write lands in
 * home.hive() and nothing carries over between tests. Notices and errors are caught by setting a
 * sink before the window starts and clearing it afterwards.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "MainControls.h"
#include "TempHome.h"
#include "app/Pictaro.h"
#include "lib/AutoStart.h"
#include "lib/Config.h"
#include "lib/Messages.h"
#include "lib/Translate.h"
#include "lib/TrayIcon.h"
#include "lib/UserAction.h"
#include "platform/Hive.h"

namespace {

// The key TConfig opens; in the hive it sits under Software\, which is where storedTypes looks it
// up.
const QString kPath = QStringLiteral("Varnhold\\Pictaro");

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QCoreApplication::processEvents();  // what an earlier test left to tell
    // A Korean user locale, so the first-start defaults come out as "ko". Tests that need another
    // language set LANG again before start().
    qputenv("LANG", "ko_KR.UTF-8");
    // The first-start test expects SaveFolder to be this Desktop folder, named in user-dirs.dirs.
    QDir(home.path()).mkdir(QStringLiteral("Desktop"));
    home.writeFile(home.config() + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
  }
  void TearDown() override {
    // The window goes first, while the translations and the temporary home it used still exist;
    // translations are then reset for the next test.
    window.reset();
    ResetTranslationsForTest();
    // qobject_cast gives null for any top-level widget that is no message box, and deleting null
    // does nothing, so only leftover message boxes are removed.
    for (QWidget* w : QApplication::topLevelWidgets()) delete qobject_cast<QMessageBox*>(w);
  }

  TFrmPictaro& start() {
    // Assigning a new window destroys the previous one only after the new one is built, so a test
    // may call start() more than once, as the LANG loop does.
    window = std::make_unique<TFrmPictaro>(QStringList{QStringLiteral("pictaro")});
    return *window;
  }
  // The values in the program's key, by name, as the hive file holds them now.
  std::map<std::string, std::uint32_t> storedTypes() const {
    // An unreadable hive or a missing key gives an empty map, which no expected map matches.
    const auto hive = pictaro::platform::parseHive(home.readFile(home.hive()).toStdString());
    std::map<std::string, std::uint32_t> types;
    if (!hive) return types;
    if (const auto* key = hive->findKey("Software\\Varnhold\\Pictaro"))
      for (const auto& value : key->values) types[value.name] = value.type;
    return types;
  }
  int stored(const char* name) const {
    // -999 comes back whenever ReadInteger falls back to its default, so a test can tell a value
    // never written from a stored 0.
    return TConfig(kPath).ReadInteger(QString::fromLatin1(name), -999);
  }
  static QStringList checkedIn(std::initializer_list<QAction*> items) {
    QStringList names;
    // Names come in the order the items were passed, which is the order the expected lists use.
    for (QAction* item : items)
      if (item->isChecked()) names << item->objectName();
    return names;
  }

  TempHome home;
  std::unique_ptr<TFrmPictaro> window;
};

TEST_F(SettingsTest, FirstStartUsesEveryDefaultAndWritesOnlySaveTo) {
  TFrmPictaro& w = start();
  EXPECT_EQ(w.InterfaceLanguage(), "ko");
  EXPECT_EQ(w.SaveFolder(), home.path() + "/Desktop");
  EXPECT_TRUE(Controls(w).ChkMouse->isChecked());
  EXPECT_FALSE(Controls(w).ChkAudio->isChecked());
  EXPECT_FALSE(Controls(w).ChkLog->isChecked());
  EXPECT_FALSE(Controls(w).ChkRegStart->isChecked());
  EXPECT_TRUE(Controls(w).ChkNotify->isChecked());
  EXPECT_EQ(checkedIn({Controls(w).ChkSound1, Controls(w).ChkSound2, Controls(w).ChkSound3}),
            QStringList{"ChkSound2"});
  EXPECT_EQ(checkedIn({Controls(w).ChkAppend1, Controls(w).ChkAppend2, Controls(w).ChkAppend3}),
            QStringList{"ChkAppend1"});
  EXPECT_EQ(checkedIn({Controls(w).ChkLangKo, Controls(w).ChkLangEn, Controls(w).ChkLangJa,
                       Controls(w).ChkLangRu}),
            QStringList{"ChkLangKo"});
  EXPECT_EQ(Controls(w).ChkJPG_qual->currentText(), "90");
  EXPECT_EQ(Controls(w).ChkArea->currentIndex(), 0);
  EXPECT_EQ(Controls(w).ChkSaveTo->currentIndex(), 0);
  EXPECT_EQ(w.Session().Status(), stIdle);
  EXPECT_FALSE(w.CanClose());
  // The first start writes exactly one value, saveto, as a DWORD; every other value stays
  // unwritten until the user changes it.
  EXPECT_EQ(storedTypes(),
            (std::map<std::string, std::uint32_t>{{"saveto", pictaro::platform::REG_DWORD}}));
  EXPECT_EQ(stored("saveto"), 0);
}

TEST_F(SettingsTest, UserLanguageOutsideTheFourGivesEnglish) {
  for (const auto& [lang, expected] : {std::pair{"ja_JP.UTF-8", "ja"},
                                       {"ru_RU.UTF-8", "ru"},
                                       {"en_GB.UTF-8", "en"},
                                       {"zh_CN.UTF-8", "en"}}) {
    qputenv("LANG", lang);
    EXPECT_EQ(start().InterfaceLanguage(), QString::fromLatin1(expected)) << lang;
  }
}

TEST_F(SettingsTest, StoredValuesOutsideTheirRangesAreHandledAsOnWindows) {
  {
    TConfig config(kPath);
    config.WriteString("language", "KO");
    config.WriteInteger("area", 4);
    config.WriteInteger("saveto", 9);
    config.WriteInteger("jpeg_quality", 7);
    config.WriteInteger("append", 0);
    config.WriteInteger("sound", 0);
    config.WriteString("path", "/no/such/folder");
  }
  TFrmPictaro& w = start();
  // "KO" matches none of the four lower-case codes, so the interface falls back to English, while
  // the stored text is left alone.
  EXPECT_EQ(w.InterfaceLanguage(), "en");
  EXPECT_EQ(checkedIn({Controls(w).ChkLangKo, Controls(w).ChkLangEn, Controls(w).ChkLangJa,
                       Controls(w).ChkLangRu}),
            QStringList{"ChkLangEn"});
  EXPECT_EQ(Controls(w).ChkArea->currentIndex(), 4);
  EXPECT_EQ(Controls(w).PnlMain->currentIndex(), 0)
      << "a stored area must not open its card at start";
  // Indices outside the lists leave no item selected (-1), and append and sound of 0 leave every
  // radio item unchecked. That -1 is then what start-up writes for saveto.
  EXPECT_EQ(Controls(w).ChkSaveTo->currentIndex(), -1);
  EXPECT_EQ(Controls(w).ChkJPG_qual->currentIndex(), -1);
  EXPECT_TRUE(checkedIn({Controls(w).ChkAppend1, Controls(w).ChkAppend2, Controls(w).ChkAppend3})
                  .isEmpty());
  EXPECT_TRUE(
      checkedIn({Controls(w).ChkSound1, Controls(w).ChkSound2, Controls(w).ChkSound3}).isEmpty());
  EXPECT_EQ(w.SaveFolder(), "/no/such/folder");
  EXPECT_EQ(stored("saveto"), -1) << "the start-up write stores the empty selection";
  EXPECT_EQ(TConfig(kPath).ReadString("language", ""), "KO") << "kept until the user picks";
}

TEST_F(SettingsTest, ValuesOfTheWrongTypeFallBackToTheirDefaultsInOneNoticeAndTheLoadGoesOn) {
  QStringList notices;
  pictaro::SetNoticeSink([&](const QString& Text) { notices.append(Text); });
  // These are strings where integers belong, and the reverse. sound 3 has the right type and is
  // checked after the bad values, so it shows whether loading carried on.
  TConfig(kPath).WriteString("area", "2");
  TConfig(kPath).WriteString("jpeg_quality", "70");
  TConfig(kPath).WriteInteger("language", 1);
  TConfig(kPath).WriteInteger("sound", 3);
  TConfig(kPath).WriteString("notify", "0");
  TFrmPictaro& w = start();
  EXPECT_EQ(Controls(w).ChkArea->currentIndex(), 0);
  EXPECT_EQ(Controls(w).ChkJPG_qual->currentText(), "90");
  EXPECT_EQ(w.InterfaceLanguage(), "ko");
  EXPECT_TRUE(Controls(w).ChkNotify->isChecked());
  EXPECT_TRUE(Controls(w).ChkSound3->isChecked()) << "the load stopped at the wrong value";
  EXPECT_TRUE(w.Tray()) << "the window was not finished";
  // Pending events run while the sink is still set, so a notice posted through the event loop
  // still reaches it.
  QCoreApplication::processEvents();
  pictaro::SetNoticeSink(nullptr);
  // One notice names all four values in the order they are loaded, which differs from the order
  // they were written above.
  EXPECT_EQ(notices,
            QStringList{WrongSettingsText({"language", "notify", "area", "jpeg_quality"})});
}

// A menu item whose change cannot be made says why and shows what is really so.
TEST_F(SettingsTest, AutostartThatCannotBeWrittenIsReportedAndStaysUnchecked) {
  QStringList errors;
  pictaro::SetErrorSink([&](const QString& Text) { errors.append(Text); });
  // A plain file takes the autostart folder's name, so the autostart file cannot be created under
  // it.
  home.writeFile(home.config() + "/autostart", "a file where the folder belongs");
  TFrmPictaro& w = start();
  ASSERT_FALSE(Controls(w).ChkRegStart->isChecked());
  Controls(w).ChkRegStart->trigger();
  pictaro::SetErrorSink(nullptr);
  EXPECT_FALSE(Controls(w).ChkRegStart->isChecked());
  EXPECT_EQ(errors, QStringList{AutoStartFailedText(AutoStartFile("Pictaro"))});
}

TEST_F(SettingsTest, EveryChangeIsWrittenAtOnce) {
  TFrmPictaro& w = start();
  // setCurrentIndex alone does not emit activated, the signal a user's choice sends, so the lambda
  // emits it to act as a pick.
  const auto pick = [](QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  };
  Controls(w).ChkAudio->trigger();
  EXPECT_EQ(stored("audio"), 1);
  Controls(w).ChkLog->trigger();
  EXPECT_EQ(stored("ffmpeg_log"), 1);
  Controls(w).ChkMouse->trigger();
  EXPECT_EQ(stored("mouse"), 0);
  Controls(w).ChkNotify->trigger();
  EXPECT_EQ(stored("notify"), 0);
  Controls(w).ChkNotify->trigger();
  EXPECT_EQ(stored("notify"), 1);

  // The stored number follows the item's name, not its place in the menu.
  Controls(w).ChkAppend2->trigger();
  EXPECT_EQ(stored("append"), 2);
  EXPECT_EQ(checkedIn({Controls(w).ChkAppend1, Controls(w).ChkAppend2, Controls(w).ChkAppend3}),
            QStringList{"ChkAppend2"});
  Controls(w).ChkAppend3->trigger();
  EXPECT_EQ(stored("append"), 3);
  Controls(w).ChkSound1->trigger();
  EXPECT_EQ(stored("sound"), 1);
  EXPECT_EQ(checkedIn({Controls(w).ChkSound1, Controls(w).ChkSound2, Controls(w).ChkSound3}),
            QStringList{"ChkSound1"});

  Controls(w).ChkLangRu->trigger();
  EXPECT_EQ(TConfig(kPath).ReadString("language", ""), "ru");
  EXPECT_EQ(checkedIn({Controls(w).ChkLangKo, Controls(w).ChkLangEn, Controls(w).ChkLangJa,
                       Controls(w).ChkLangRu}),
            QStringList{"ChkLangRu"});

  pick(Controls(w).ChkArea, 3);
  EXPECT_EQ(stored("area"), 3);
  // Item 5 opens card 1 and starts TmrColor but stores area 0. Item 4 also stores 0, takes the
  // panel back to card 0 and stops the timer.
  pick(Controls(w).ChkArea, 5);
  EXPECT_EQ(stored("area"), 0) << "the colour picker is not remembered";
  EXPECT_EQ(Controls(w).PnlMain->currentIndex(), 1);
  EXPECT_TRUE(Controls(w).TmrColor->isActive());
  pick(Controls(w).ChkArea, 4);
  EXPECT_EQ(stored("area"), 0) << "the web page is not remembered";
  EXPECT_EQ(Controls(w).PnlMain->currentIndex(), 0);
  EXPECT_FALSE(Controls(w).TmrColor->isActive());

  // Save target 1 shows the JPEG quality list and target 7 hides it.
  pick(Controls(w).ChkSaveTo, 1);
  EXPECT_EQ(stored("saveto"), 1);
  EXPECT_FALSE(Controls(w).ChkJPG_qual->isHidden());
  pick(Controls(w).ChkJPG_qual, 3);
  EXPECT_EQ(stored("jpeg_quality"), 3);
  pick(Controls(w).ChkSaveTo, 7);
  EXPECT_TRUE(Controls(w).ChkJPG_qual->isHidden());

  Controls(w).ChkRegStart->trigger();
  EXPECT_TRUE(QFile::exists(AutoStartFile("Pictaro")));
  Controls(w).ChkRegStart->trigger();
  EXPECT_FALSE(QFile::exists(AutoStartFile("Pictaro")));
}

TEST_F(SettingsTest, OneOfSeveralChoicesAreRadioItemsThatStayPickedWhenPickedAgain) {
  TFrmPictaro& w = start();
  const struct {
    const char* value;  // nullptr: "language", stored as text
    std::vector<QAction*> items;
    QAction* picked;
    // Not read for the language group, whose value is compared as text.
    int stored;
  } groups[] = {
      {"append",
       {Controls(w).ChkAppend1, Controls(w).ChkAppend3, Controls(w).ChkAppend2},
       Controls(w).ChkAppend3,
       3},
      {"sound",
       {Controls(w).ChkSound1, Controls(w).ChkSound2, Controls(w).ChkSound3},
       Controls(w).ChkSound2,
       2},
      {nullptr,
       {Controls(w).ChkLangKo, Controls(w).ChkLangEn, Controls(w).ChkLangJa, Controls(w).ChkLangRu},
       Controls(w).ChkLangJa,
       0}};
  for (const auto& g : groups) {
    const QString what = QString::fromLatin1(g.value ? g.value : "language");
    QActionGroup* group = g.items.front()->actionGroup();
    ASSERT_TRUE(group) << what.toStdString();
    EXPECT_TRUE(group->isExclusive()) << what.toStdString();
    // Items must be listed in the order the group holds them; for append, that order puts
    // ChkAppend3 second.
    EXPECT_EQ(group->actions(), QList<QAction*>(g.items.begin(), g.items.end()))
        << what.toStdString();
    // Twice: the second pick is of the item already checked.
    for (int i = 0; i < 2; ++i) {
      g.picked->trigger();
      EXPECT_EQ(group->checkedAction(), g.picked) << what.toStdString() << " pick " << i;
      if (g.value)
        EXPECT_EQ(stored(g.value), g.stored) << what.toStdString();
      else
        EXPECT_EQ(TConfig(kPath).ReadString("language", ""), "ja");
    }
  }
  EXPECT_FALSE(Controls(w).ChkMouse->actionGroup()) << "a toggle is no radio item";
}

TEST_F(SettingsTest, LanguageSwitchRetitlesEverythingAtOnceAndKeepsSelections) {
  TFrmPictaro& w = start();
  // Both selections are set without activation, so nothing is stored. The loop then checks that
  // retitling keeps items 3 and 5 selected in every language.
  Controls(w).ChkArea->setCurrentIndex(3);
  Controls(w).ChkSaveTo->setCurrentIndex(5);
  for (const auto& [item, label, quit, area, target] :
       {std::tuple{Controls(w).ChkLangEn, "Capture", "Quit", "Capture windows control",
                   "Clipboard"},
        {Controls(w).ChkLangJa, "キャプチャー", "終了", "ウインドーコントロールキャプチャー",
         "クリップボード"},
        {Controls(w).ChkLangRu, "Захватить", "Выход из программы", "Элемент окна", "Буфер обмена"},
        {Controls(w).ChkLangKo, "캡쳐영역", "종료하기", "윈도우 컨트롤 캡쳐", "클립보드"}}) {
    item->trigger();
    EXPECT_EQ(Controls(w).LblArea->text(), QString::fromUtf8(label));
    EXPECT_EQ(Controls(w).MnuQuit->text(), QString::fromUtf8(quit));
    EXPECT_EQ(Controls(w).ChkArea->currentText(), QString::fromUtf8(area));
    EXPECT_EQ(Controls(w).ChkSaveTo->currentText(), QString::fromUtf8(target));
    EXPECT_EQ(w.windowTitle(), "Pictaro");
    EXPECT_EQ(TConfig(kPath).ReadString("language", ""), w.InterfaceLanguage());
  }
  // The loop ends on Korean, so the menu title is checked in Korean.
  EXPECT_EQ(Controls(w).MnuLanguage->title(), QString::fromUtf8("언어 설정"));
  EXPECT_TRUE(w.Tray()->Hint().startsWith("Pictaro "));
}

TEST_F(SettingsTest, StoredUpperCaseLanguageShowsEnglish) {
  // Upper-case "KO" is not the code "ko", so the captions come out in English.
  TConfig(kPath).WriteString("language", "KO");
  TFrmPictaro& w = start();
  EXPECT_EQ(Controls(w).LblArea->text(), "Capture");
  EXPECT_EQ(Controls(w).ChkArea->currentText(), "Capture entire screen");
  EXPECT_EQ(Controls(w).BtnOpenDir->text(), "Open Folder");
}

}  // namespace
