// The main window's settings: read once at start, written one value at a time the
// moment the user changes it.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>

#include "app/Pictaro.h"
#include "lib/AutoStart.h"
#include "lib/Config.h"
#include "lib/Messages.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"
#include "lib/UserDirs.h"

namespace {

// Checks the item of the group that stores Value; none when no item does.
void checkOne(std::initializer_list<QAction*> Group, int Value) {
  for (QAction* item : Group) item->setChecked(item->data().toInt() == Value);
}

}  // namespace

void TFrmPictaro::LoadConfig() {
  TConfig config(kConfigPath);

  Language = config.ReadString(QStringLiteral("language"), GetUserLanguage().left(2));
  if (Language != QLatin1String("ko") && Language != QLatin1String("en") &&
      Language != QLatin1String("ja") && Language != QLatin1String("ru"))
    Language = QStringLiteral("en");
  SavePath = config.ReadString(QStringLiteral("path"), GetSpecialFolder(CSIDL_DESKTOP));

  ChkAudio->setChecked(config.ReadBoolean(QStringLiteral("audio"), false));
  ChkMouse->setChecked(config.ReadBoolean(QStringLiteral("mouse"), true));
  ChkRegStart->setChecked(IsAutoStart(AppName()));
  ChkLog->setChecked(config.ReadBoolean(QStringLiteral("ffmpeg_log"), false));
  ChkNotify->setChecked(config.ReadBoolean(QStringLiteral("notify"), true));

  // Out-of-range indexes leave a list without a selection. Setting an index does not run
  // the list's change handler: the windows of an area show themselves when created.
  const auto select = [](QComboBox* list, int index) {
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
  };
  select(ChkArea, config.ReadInteger(QStringLiteral("area"), 0));
  select(ChkSaveTo, config.ReadInteger(QStringLiteral("saveto"), 0));
  // Lays out the target list and writes "saveto" back, so it exists after a first start.
  ChkSaveToChange();
  select(ChkJPG_qual, config.ReadInteger(QStringLiteral("jpeg_quality"), 1));

  checkOne({ChkAppend1, ChkAppend2, ChkAppend3}, config.ReadInteger(QStringLiteral("append"), 1));
  checkOne({ChkSound1, ChkSound2, ChkSound3}, config.ReadInteger(QStringLiteral("sound"), 2));
  CheckLanguageItem();

  TranslateComponents(this, Language);
  TranslateComponents(ChkArea, QString());
  TranslateComponents(ChkSaveTo, QString());
  QApplication::setApplicationDisplayName(TranslateText(windowTitle()));
  setWindowTitle(TranslateText(windowTitle()));
  FitTexts();
}

void TFrmPictaro::SaveConfig(const QString& Name, int Value) {
  TConfig(kConfigPath).WriteInteger(Name, Value);
}

void TFrmPictaro::SaveConfig(const QString& Name, bool Value) {
  TConfig(kConfigPath).WriteBoolean(Name, Value);
}

void TFrmPictaro::SaveConfig(const QString& Name, const QString& Value) {
  TConfig(kConfigPath).WriteString(Name, Value);
}

QString TFrmPictaro::GetSpecialFolder(int CSIDL) {
  return CSIDL == CSIDL_DESKTOP ? UserDir(QStringLiteral("DESKTOP")) : QDir::homePath();
}

void TFrmPictaro::ChkLang(QAction* Item) {
  Language = Item->data().toString();
  CheckLanguageItem();
  Translate(Language);
  SaveConfig(QStringLiteral("language"), Language);
}

void TFrmPictaro::CheckLanguageItem() {
  for (QAction* item : {ChkLangKo, ChkLangEn, ChkLangJa, ChkLangRu})
    item->setChecked(Language == item->data().toString());
}

void TFrmPictaro::CheckGroupItem(std::initializer_list<QAction*> Group, QAction* Item,
                                 const QString& ValueName) {
  // The stored number is the item's own, not its place in the menu.
  const int n = Item->data().toInt();
  for (QAction* item : Group) item->setChecked(item->data().toInt() == n);
  SaveConfig(ValueName, n);
}

void TFrmPictaro::ChkAppend1Click(QAction* Item) {
  CheckGroupItem({ChkAppend1, ChkAppend2, ChkAppend3}, Item, QStringLiteral("append"));
}

void TFrmPictaro::ChkSound1Click(QAction* Item) {
  CheckGroupItem({ChkSound1, ChkSound2, ChkSound3}, Item, QStringLiteral("sound"));
}

void TFrmPictaro::ChkAudioClick() { SaveConfig(QStringLiteral("audio"), ChkAudio->isChecked()); }

void TFrmPictaro::ChkLogClick() { SaveConfig(QStringLiteral("ffmpeg_log"), ChkLog->isChecked()); }

void TFrmPictaro::ChkMouseClick() { SaveConfig(QStringLiteral("mouse"), ChkMouse->isChecked()); }

void TFrmPictaro::ChkRegStartClick() {
  // The check mark shows what is on disk, also when the entry could not be written.
  const pictaro::OnExit show([this] { ChkRegStart->setChecked(IsAutoStart(AppName())); });
  try {
    SetAutoStart(AppName(), ChkRegStart->isChecked());
  } catch (const EConfigError&) {
    throw pictaro::UserError(AutoStartFailedText(AutoStartFile(AppName())));
  }
}

void TFrmPictaro::ChkNotifyClick() { SaveConfig(QStringLiteral("notify"), ChkNotify->isChecked()); }
