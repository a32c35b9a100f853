// The main window's menu: the tray icon's, and the window's on a right click. Its items
// capture, open and choose the save folder, and hold the settings kept as check marks.
#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "app/Command.h"
#include "app/Pictaro.h"
#include "lib/UserAction.h"

namespace {

// Value: what choosing the item stores, for one of an exclusive group.
QAction* addCheckItem(QMenu* menu, const char* name, const QString& caption,
                      const QVariant& Value = {}) {
  // Every item made here is checkable, so Qt flips its mark on each click before the triggered
  // handler runs. Value is stored with setData so it travels with the item an exclusive group
  // hands to its callback; it stays an empty QVariant for plain toggles.
  QAction* item = menu->addAction(caption);
  item->setObjectName(QLatin1String(name));
  item->setCheckable(true);
  item->setData(Value);
  return item;
}

// One of several: the menu draws the items as radio items, and picking the checked one
// keeps it checked.
// One choice of several: the items exclude each other, and each one chosen is handed to
// Chosen.
template <class TChosen>
void chooseOne(QObject* owner, std::initializer_list<QAction*> items, TChosen Chosen) {
  // Parented to owner, so the group lives as long as the window. With the exclusive policy one
  // item stays checked once any is, and clicking the checked one leaves it checked; triggered
  // still fires then, so Chosen can receive the same item again.
  auto* group = new QActionGroup(owner);
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  for (QAction* item : items) {
    group->addAction(item);
    // Each item's lambda holds its own copy of Chosen, and using owner as the context drops the
    // connection when the window is destroyed.
    QObject::connect(item, &QAction::triggered, owner,
                     pictaro::UserSlot([Chosen, item] { Chosen(item); }));
  }
}

}  // namespace

void TFrmPictaro::CreateMenu() {
  // Parented to the window, so it is destroyed with it; the constructor later builds the tray icon
  // over this same menu, and mouseReleaseEvent pops it up on a right click.
  Menu = new QMenu(this);
  // While a recording runs, the tray's menu stops it from its first item.
  MnuStopRecording = Menu->addAction(QStringLiteral("녹화 중지"));
  MnuStopRecording->setObjectName(QStringLiteral("MnuStopRecording"));
  MnuStopRecording->setVisible(false);
  connect(MnuStopRecording, &QAction::triggered, this,
          pictaro::UserSlot([this] { FSession->RecordStop(); }));
  MnuCaptureNow = Menu->addAction(QStringLiteral("지금 캡쳐"));
  MnuCaptureNow->setObjectName(QStringLiteral("MnuCaptureNow"));
  connect(MnuCaptureNow, &QAction::triggered, this,
          pictaro::UserSlot([this] { FCommands->CaptureNowClick(); }));
  // Checkable only so its mark can show a count down: Qt flips it on the click, and the countdown
  // callback made in the constructor sets it to whether seconds remain.
  MnuCaptureDelayed = addCheckItem(Menu, "MnuCaptureDelayed", QStringLiteral("3초 후 캡쳐"));
  connect(MnuCaptureDelayed, &QAction::triggered, this,
          pictaro::UserSlot([this] { FCommands->CaptureDelayedClick(); }));
  MnuCaptureSelect = Menu->addAction(QStringLiteral("선택 후 주석 달기…"));
  MnuCaptureSelect->setObjectName(QStringLiteral("MnuCaptureSelect"));
  connect(MnuCaptureSelect, &QAction::triggered, this,
          pictaro::UserSlot([this] { FCommands->CaptureSelectClick(); }));
  Menu->addSeparator();
  MnuOpenDir = Menu->addAction(QStringLiteral("저장폴더 열기"));
  MnuOpenDir->setObjectName(QStringLiteral("MnuOpenDir"));
  connect(MnuOpenDir, &QAction::triggered, this, pictaro::UserSlot([this] { BtnOpenDirClick(); }));
  MnuSaveDir = Menu->addAction(QStringLiteral("저장폴더 설정"));
  MnuSaveDir->setObjectName(QStringLiteral("MnuSaveDir"));
  connect(MnuSaveDir, &QAction::triggered, this, pictaro::UserSlot([this] { MnuSaveDirClick(); }));
  MnuHotKey = Menu->addAction(QStringLiteral("단축키 설정"));
  MnuHotKey->setObjectName(QStringLiteral("MnuHotKey"));
  connect(MnuHotKey, &QAction::triggered, this, pictaro::UserSlot([this] { MnuHotKeyClick(); }));

  MnuLanguage = Menu->addMenu(QStringLiteral("언어 설정"));
  MnuLanguage->setObjectName(QStringLiteral("MnuLanguage"));
  // Each language item stores its code as data; ChkLang receives the chosen QAction itself, from
  // which that code can be read.
  ChkLangKo =
      addCheckItem(MnuLanguage, "ChkLangKo", QStringLiteral("한국어"), QStringLiteral("ko"));
  ChkLangEn =
      addCheckItem(MnuLanguage, "ChkLangEn", QStringLiteral("English"), QStringLiteral("en"));
  ChkLangJa =
      addCheckItem(MnuLanguage, "ChkLangJa", QStringLiteral("日本語"), QStringLiteral("ja"));
  ChkLangRu =
      addCheckItem(MnuLanguage, "ChkLangRu", QStringLiteral("русский"), QStringLiteral("ru"));
  chooseOne(this, {ChkLangKo, ChkLangEn, ChkLangJa, ChkLangRu},
            [this](QAction* item) { ChkLang(item); });

  MnuNaming = Menu->addMenu(QStringLiteral("파일명 설정"));
  // The values are not in menu order: the second item stores 3 and the date-time item stores 2, so
  // a handler must go by the stored value, not the position.
  ChkAppend1 = addCheckItem(MnuNaming, "ChkAppend1", QStringLiteral("순차적 #1"), 1);
  ChkAppend3 = addCheckItem(MnuNaming, "ChkAppend3", QStringLiteral("순차적 #2"), 3);
  ChkAppend2 = addCheckItem(MnuNaming, "ChkAppend2", QStringLiteral("날짜시간"), 2);
  chooseOne(this, {ChkAppend1, ChkAppend3, ChkAppend2},
            [this](QAction* item) { ChkAppend1Click(item); });

  MnuRecording = Menu->addMenu(QStringLiteral("녹화 설정"));
  // Plain toggles outside any group: each click flips the mark first, so the handler can read the
  // new state with isChecked.
  ChkAudio = addCheckItem(MnuRecording, "ChkAudio", QStringLiteral("사운드 포함"));
  connect(ChkAudio, &QAction::triggered, this, pictaro::UserSlot([this] { ChkAudioClick(); }));
  ChkLog = addCheckItem(MnuRecording, "ChkLog", QStringLiteral("로그 기록"));
  connect(ChkLog, &QAction::triggered, this, pictaro::UserSlot([this] { ChkLogClick(); }));

  MnuSound = Menu->addMenu(QStringLiteral("캡쳐소리 설정"));
  // Stores 1 to 3 in menu order, each handed through chooseOne to ChkSound1Click.
  ChkSound1 = addCheckItem(MnuSound, "ChkSound1", QStringLiteral("없음"), 1);
  ChkSound2 = addCheckItem(MnuSound, "ChkSound2", QStringLiteral("캡쳐 전 소리"), 2);
  ChkSound3 = addCheckItem(MnuSound, "ChkSound3", QStringLiteral("캡쳐 후 소리"), 3);
  chooseOne(this, {ChkSound1, ChkSound2, ChkSound3},
            [this](QAction* item) { ChkSound1Click(item); });

  ChkMouse = addCheckItem(Menu, "ChkMouse", QStringLiteral("마우스 커서 포함"));
  connect(ChkMouse, &QAction::triggered, this, pictaro::UserSlot([this] { ChkMouseClick(); }));
  ChkRegStart = addCheckItem(Menu, "ChkRegStart", QStringLiteral("부팅시 실행"));
  connect(ChkRegStart, &QAction::triggered, this,
          pictaro::UserSlot([this] { ChkRegStartClick(); }));
  // Its mark is what NotifyAfterCapture reads, so the capture notifier follows a change from the
  // next capture on.
  ChkNotify = addCheckItem(Menu, "ChkNotify", QStringLiteral("캡쳐 후 알림 표시"));
  connect(ChkNotify, &QAction::triggered, this, pictaro::UserSlot([this] { ChkNotifyClick(); }));
  MnuQuitLine = Menu->addSeparator();
  // MnuQuitClick asks for confirmation before it sets FCanClose and closes; closeEvent still
  // refuses while a recording runs.
  MnuQuit = Menu->addAction(QStringLiteral("종료하기"));
  MnuQuit->setObjectName(QStringLiteral("MnuQuit"));
  connect(MnuQuit, &QAction::triggered, this, pictaro::UserSlot([this] { MnuQuitClick(); }));
}
