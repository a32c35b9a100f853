#include "hotkey/HotKey.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "hotkey/KeyCodes.h"
#include "lib/Config.h"
#include "lib/Fit.h"
#include "lib/ListDelegate.h"
#include "lib/MessageBox.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"
#include "platform/GlobalKey.h"

// Every message is translated here.
static QString Text(const char* Source) { return TranslateText(QString::fromUtf8(Source)); }

namespace {

using namespace pictaro::hotkey;
using pictaro::platform::GlobalKey;

const QString kCaption = QStringLiteral("단축키 설정");
// The dialog's size as laid out for its Korean texts.
constexpr int kWidth = 299;
constexpr int kHeight = 121;

void ShowMessage(QWidget* Parent, const char* Source, QMessageBox::Icon Icon, bool OnTop) {
  QMessageBox box(Icon, TranslateText(kCaption), Text(Source), QMessageBox::Ok, Parent);
  PrepareMessageBox(box, OnTop);
  box.exec();
}

}  // namespace

TFrmHotKey::TFrmHotKey(std::function<void()> Press, QWidget* parent)
    : QDialog(parent), OnPress(std::move(Press)) {
  setWindowTitle(kCaption);
  setWindowRole(QStringLiteral("TFrmHotKey"));
  // Laid out at 96 pixels per inch; Qt scales logical pixels to the screen.
  setFixedSize(kWidth, kHeight);
  QFont font = this->font();
  font.setPixelSize(12);
  setFont(font);

  GrpConfig = new QGroupBox(QStringLiteral("설정"), this);
  GrpConfig->setGeometry(8, 8, 281, 73);
  ChkShift = new QCheckBox(QStringLiteral("Shift"), GrpConfig);
  ChkShift->setGeometry(16, 32, 49, 17);
  ChkCtrl = new QCheckBox(QStringLiteral("Ctrl"), GrpConfig);
  ChkCtrl->setGeometry(71, 32, 42, 17);
  ChkAlt = new QCheckBox(QStringLiteral("Alt"), GrpConfig);
  ChkAlt->setGeometry(126, 32, 49, 17);
  ChkHotKey = new QComboBox(GrpConfig);
  ChkHotKey->setGeometry(181, 29, 84, 22);
  ChkHotKey->setEditable(false);
  ChkHotKey->addItems(KeyListEntries());
  ChkHotKey->setItemDelegate(new TListDelegate(ChkHotKey));
  BtnYes = new QPushButton(QStringLiteral("확인"), this);
  BtnYes->setGeometry(133, 87, 75, 25);
  BtnNo = new QPushButton(QStringLiteral("취소"), this);
  BtnNo->setGeometry(214, 87, 75, 25);
  connect(BtnYes, &QPushButton::clicked, this, pictaro::UserSlot([this] { BtnYesClick(); }));
  connect(BtnNo, &QPushButton::clicked, this, pictaro::UserSlot([this] { BtnNoClick(); }));

  TranslateComponents(this, QString());
  FitTexts();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());

  FKey = new GlobalKey(this);
  connect(FKey, &GlobalKey::pressed, this, &TFrmHotKey::HotKeyPressed);
  HotKeyID = pictaro::platform::internAtom("PictaroHotKey");
  // Asked from the event loop, so that creating the form never waits on the user.
  if (!ApplyHotKey(LoadHotKey()))
    QTimer::singleShot(0, this, pictaro::UserSlot([this] { StartUpConflict(); }));
}

TFrmHotKey::~TFrmHotKey() { FKey->unregisterKey(); }

void TFrmHotKey::FitTexts() {
  // The keys' row grows to the right, the buttons keep to the right edge.
  const int keys = FitRow({ChkShift, ChkCtrl, ChkAlt, ChkHotKey});
  FitDropDown(ChkHotKey);
  const int buttons = FitRow({BtnYes, BtnNo});
  const int width = std::max({kWidth + keys, kWidth + buttons, TitleWidth(this)});
  QRect group = DesignGeometry(GrpConfig);
  group.setWidth(group.width() + width - kWidth);
  GrpConfig->setGeometry(group);
  for (QPushButton* button : {BtnYes, BtnNo})
    button->move(button->x() + width - kWidth - buttons, button->y());
  setFixedSize(width, kHeight);
}

void TFrmHotKey::setVisible(bool Visible) {
  // The stacking is chosen while the dialog is hidden: changing it later hides it again.
  if (Visible && !isVisible()) KeepAboveOnTopWindows(this);
  QDialog::setVisible(Visible);
}

quint16 TFrmHotKey::LoadHotKey() {
  const TConfig config(kConfigPath);
  const auto value =
      static_cast<quint16>(config.ReadInteger(QStringLiteral("hotkey"), kDefaultHotKey));
  ChkHotKey->setCurrentIndex(KeyListIndex(KeyListEntries(), value));
  ChkAlt->setChecked(value & kAlt);
  ChkCtrl->setChecked(value & kCtrl);
  ChkShift->setChecked(value & kShift);
  return value;
}

quint16 TFrmHotKey::GetHotKey() const {
  const QString text = ChkHotKey->currentIndex() < 0 ? QString() : ChkHotKey->currentText();
  return ComposeHotKey(text, ChkShift->isChecked(), ChkCtrl->isChecked(), ChkAlt->isChecked());
}

void TFrmHotKey::SaveHotKey() {
  TConfig config(kConfigPath);
  config.WriteInteger(QStringLiteral("hotkey"), GetHotKey());
}

bool TFrmHotKey::ApplyHotKey(quint16 ShortCut) {
  using namespace pictaro::platform;
  FKey->unregisterKey();
  unsigned modifiers = 0;
  if (ShortCut & kAlt) modifiers |= ModAlt;
  if (ShortCut & kCtrl) modifiers |= ModControl;
  if (ShortCut & kShift) modifiers |= ModShift;
  return FKey->registerKey(HotKeyID, ShortCut & kKeyMask, modifiers);
}

void TFrmHotKey::HotKeyPressed(quint32 ID) {
  if (ID != HotKeyID) return;
  // Emitted from inside the X event filter: nothing may be thrown back through it.
  pictaro::RunUserAction([this] {
    if (OnPress) OnPress();
  });
}

void TFrmHotKey::BtnYesClick() {
  if (ApplyHotKey(GetHotKey())) {
    SaveHotKey();
    done(QDialog::Accepted);
  } else {
    ShowMessage(this, "단축키가 다른 프로그램에서 사용중입니다.", QMessageBox::Information, true);
  }
}

void TFrmHotKey::BtnNoClick() {
  if (!ApplyHotKey(LoadHotKey()))
    ShowMessage(this, "단축키가 설정되지 못해 캡쳐기능이 작동하지 않습니다.", QMessageBox::Critical,
                true);
  done(QDialog::Rejected);
}

void TFrmHotKey::StartUpConflict() {
  ShowMessage(nullptr, "알수없는 프로그램이 단축키를 사용중입니다.\\n\\n단축키를 변경해주세요.",
              QMessageBox::Critical, false);
  exec();
}
