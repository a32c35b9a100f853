#include "hotkey/HotKey.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <tuple>
#include <utility>

#include "hotkey/KeyCodes.h"
#include "lib/Config.h"
#include "lib/Fit.h"
#include "lib/ListDelegate.h"
#include "lib/MessageBox.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"
#include "platform/wayland/GlobalShortcuts.h"
#include "platform/wayland/GnomeShortcut.h"
#include "platform/wayland/SwayBinding.h"
#include "platform/wayland/WaylandClipboard.h"
#include "platform/x11/GlobalKey.h"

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
  // On Wayland the key is the desktop's to give: through its GlobalShortcuts portal where
  // it serves one, which may refuse or find the key taken as an X server may.
  if (!pictaro::platform::programGrabsKeys() && pictaro::platform::GlobalShortcuts::offered()) {
    FPortalKey = new pictaro::platform::GlobalShortcuts(this);
    connect(FPortalKey, &pictaro::platform::GlobalShortcuts::pressed, this,
            &TFrmHotKey::HotKeyPressed);
    if (HotKeyID == 0) HotKeyID = 1;  // no X display names it: any id of ours will do
  }
  // Where the desktop keeps global keys to itself nothing can be taken from us: its own
  // keyboard shortcut runs the capture command instead (BtnYesClick).
  if (!OwnsKey()) LoadHotKey();
  // Asked from the event loop, so that creating the form never waits on the user.
  else if (!ApplyHotKey(LoadHotKey()))
    QTimer::singleShot(0, this, pictaro::UserSlot([this] { StartUpConflict(); }));
}

TFrmHotKey::~TFrmHotKey() {
  FKey->unregisterKey();
  if (FPortalKey) FPortalKey->unregisterKey();
}

bool TFrmHotKey::OwnsKey() const {
  return FPortalKey != nullptr || pictaro::platform::programGrabsKeys();
}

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
  if (FPortalKey)
    return FPortalKey->registerKey(HotKeyID, ShortCut & kKeyMask, modifiers, Text("지금 캡쳐"));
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
  if (!OwnsKey()) {
    if (!OfferDesktopShortcut()) return;
    SaveHotKey();
    done(QDialog::Accepted);
    return;
  }
  if (ApplyHotKey(GetHotKey())) {
    SaveHotKey();
    done(QDialog::Accepted);
  } else {
    ShowMessage(this, "단축키가 다른 프로그램에서 사용중입니다.", QMessageBox::Information, true);
  }
}

bool TFrmHotKey::OfferDesktopShortcut() {
  using namespace pictaro::platform;
  const quint16 hotkey = GetHotKey();
  unsigned modifiers = 0;
  QString keys;
  for (const auto& [bit, modifier, name] :
       {std::tuple{kShift, ModShift, "Shift+"}, std::tuple{kCtrl, ModControl, "Ctrl+"},
        std::tuple{kAlt, ModAlt, "Alt+"}}) {
    if (!(hotkey & bit)) continue;
    modifiers |= modifier;
    keys += QLatin1String(name);
  }
  keys += KeyListText(hotkey & kKeyMask);
  // The desktop runs the line with its own shell-like parsing: the path is quoted.
  QString path = QCoreApplication::applicationFilePath();
  path.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  const QString command = QLatin1Char('\'') + path + QStringLiteral("' --capture");
  const QString accelerator = gnomeAccelerator(hotkey & kKeyMask, modifiers);
  if (const QString line = swayBinding(hotkey & kKeyMask, modifiers, command);
      !line.isEmpty() && swayDesktop()) {
    OfferSwayBinding(line);
    return true;
  }
  if (accelerator.isEmpty() || !gnomeShortcutsOffered()) {
    QMessageBox box(QMessageBox::Information, TranslateText(kCaption),
                    Text("이 데스크톱은 전역 단축키를 직접 관리합니다. 데스크톱의 키보드 단축키 "
                         "설정에서 %1 키가 다음 명령을 실행하게 하세요: %2")
                        .arg(keys, command),
                    QMessageBox::Ok, this);
    PrepareMessageBox(box, true);
    box.exec();
    return true;
  }
  QMessageBox box(QMessageBox::Question, TranslateText(kCaption),
                  Text("이 데스크톱은 전역 단축키를 직접 관리합니다. %1 키로 캡쳐하는 그놈 "
                       "키보드 단축키를 추가할까요? (아니오를 누르면 추가했던 단축키를 "
                       "지웁니다.)")
                      .arg(keys),
                  QMessageBox::Yes | QMessageBox::No, this);
  // Enter adds: the desktop's button order puts No first, and No removes.
  box.setDefaultButton(QMessageBox::Yes);
  PrepareMessageBox(box, true);
  if (box.exec() != QMessageBox::Yes) {
    if (hasGnomeShortcut()) removeGnomeShortcut();
    return true;
  }
  // A key the shell or another shortcut already binds would never reach ours.
  if (!gnomeShortcutOwner(accelerator).isEmpty()) {
    ShowMessage(this, "단축키가 다른 프로그램에서 사용중입니다.", QMessageBox::Information, true);
    return false;
  }
  setGnomeShortcut(accelerator, command);
  return true;
}

void TFrmHotKey::OfferSwayBinding(const QString& Line) {
  QMessageBox box(QMessageBox::Information, TranslateText(kCaption),
                  Text("이 데스크톱은 전역 단축키를 직접 관리합니다. sway 설정 파일"
                       "(~/.config/sway/config)에 다음 줄을 넣고 sway 설정을 다시 읽게 하세요: %1")
                      .arg(Line),
                  QMessageBox::Ok, this);
  // The line is to be pasted into the file: Enter copies it.
  QPushButton* copy = box.addButton(Text("복사"), QMessageBox::ActionRole);
  box.setDefaultButton(copy);
  box.setEscapeButton(QMessageBox::Ok);
  PrepareMessageBox(box, true);
  box.exec();
  if (box.clickedButton() != copy) return;
  if (pictaro::platform::clipboardThroughWlCopy())
    pictaro::platform::wlCopy(Line.toUtf8(), QString());
  else
    QGuiApplication::clipboard()->setText(Line, QClipboard::Clipboard);
}

void TFrmHotKey::BtnNoClick() {
  // The desktop's own shortcut, where it binds the key, stays as it was.
  if (!OwnsKey()) {
    LoadHotKey();
    done(QDialog::Rejected);
    return;
  }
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
