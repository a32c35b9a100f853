// The main window's settings: read once at start, written one value at a time the
// moment the user changes it.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>

#include "app/Pictaro.h"
#include "lib/AutoStart.h"
#include "lib/Config.h"
#include "lib/Translate.h"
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
  ChkRegStart->setChecked(IsAutoStart(QStringLiteral("Pictaro")));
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
