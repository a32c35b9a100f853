#include "app/Pictaro.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <cstdio>
#include <utility>

#include "app/Application.h"
#include "app/Command.h"
#include "app/Hooks.h"
#include "app/Links.h"
#include "app/Shape.h"
#include "base/InstanceProtocol.h"
#include "capture/Area.h"
#include "capture/Capture.h"
#include "capture/IExplorer.h"
#include "capture/Line.h"
#include "capture/Size.h"
#include "hotkey/HotKey.h"
#include "lib/AutoStart.h"
#include "lib/Config.h"
#include "lib/ListDelegate.h"
#include "lib/MessageBox.h"
#include "lib/Messages.h"
#include "lib/Scale.h"
#include "lib/ShellOpen.h"
#include "lib/Translate.h"
#include "lib/TrayIcon.h"
#include "lib/UserAction.h"

TFrmPictaro::TFrmPictaro(const QStringList& Args,
                         std::unique_ptr<pictaro::platform::Desktop> Desktop)
    : QWidget(nullptr) {
  setObjectName(QStringLiteral("FrmPictaro"));
  setWindowTitle(AppName());
  // Later starts and tools tell the main window from the program's other windows by it.
  setWindowRole(QStringLiteral("TFrmPictaro"));
  FSession = std::make_unique<TCaptureSession>(
      Desktop ? std::make_unique<TCapture>(std::move(Desktop)) : std::make_unique<TCapture>(),
      SessionHooks());
  FCommands = std::make_unique<TCaptureCommand>(*FSession, [this](int Seconds) {
    // The tray's delayed capture item shows whether a count down runs.
    if (MnuCaptureDelayed) MnuCaptureDelayed->setChecked(Seconds > 0);
    ShowTrayHint(Seconds > 0 ? TranslateText(QStringLiteral("%1초 후 캡쳐…")).arg(Seconds)
                             : QString());
  });
  CreateControls();
  CreateMenu();

  const QString firstArg = Args.size() > 1 ? Args.at(1) : QString();
  PnlMain->setCurrentIndex(0);
  if (firstArg == QLatin1String("/inst")) SetAutoStart(AppName(), true);
  try {
    LoadConfig();
  } catch (const std::exception& error) {
    // A setting that cannot be read ends the load where it stands; the window still
    // comes up with what was read so far.
    ReportError(error);
  }
  TrayIcon = std::make_unique<TTrayIconEx>(Menu, this);
  ShowTrayHint(QString());
  FCanClose = false;
  if (firstArg == QLatin1String("/start")) {
    TrayIcon->HideApplication();
    FShowAtStart = false;
  }
}

// The windows go before the main window, in the reverse order of their making: the frame
// stores its place as it goes, and none of them outlives what it reads.
struct TFrmPictaro::TOwnedTools {
  std::unique_ptr<TFrmArea> Area;
  std::unique_ptr<TFrmLine> Line;
  std::unique_ptr<TFrmHotKey> HotKey;
  std::unique_ptr<TFrmIExplorer> Explorer;
  std::unique_ptr<TFrmSize> Size;
  ~TOwnedTools() {
    Size.reset();
    Explorer.reset();
    HotKey.reset();
    Line.reset();
    Area.reset();
  }
};

TFrmPictaro::~TFrmPictaro() {
  FOwnedTools.reset();
  FTools = {};
  TrayIcon.reset();
}

int TFrmPictaro::ChosenArea() const { return ChkArea->currentIndex(); }

void TFrmPictaro::SetChosenArea(int Area) { ChkArea->setCurrentIndex(Area); }

bool TFrmPictaro::NotifyAfterCapture() const { return ChkNotify->isChecked(); }

void TFrmPictaro::CreateTools() {
  auto tools = std::make_unique<TOwnedTools>();
  // In this order: the frame shows at start when it is the chosen area, the hotkey is
  // taken once the window can answer a press.
  tools->Area = std::make_unique<TFrmArea>(AreaHooksOf(*this));
  tools->Line = std::make_unique<TFrmLine>(LineHooksOf(*this));
  tools->HotKey = std::make_unique<TFrmHotKey>([this] { FSession->Press(); });
  tools->Explorer = std::make_unique<TFrmIExplorer>(ExplorerHooksOf(*this));
  TFrmArea* const area = tools->Area.get();
  tools->Size = std::make_unique<TFrmSize>(
      [area](int Width, int Height, int SizeNo) { area->SetSize(Width, Height, SizeNo); });
  area->SetSizeDialog(tools->Size.get());
  FTools = {tools->Area.get(), tools->Line.get(), tools->HotKey.get(), tools->Explorer.get(),
            tools->Size.get()};
  FOwnedTools = std::move(tools);
  // The icon tells the user the program is there: it shows once the hotkey is taken, so
  // that a press the moment it shows is not lost.
  TrayIcon->SetVisible(true);
}

void TFrmPictaro::CreateControls() {
  // Laid out at 96 pixels per inch; Qt scales logical pixels to the screen.
  setFixedSize(162, 191);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  QFont font = this->font();
  font.setPixelSize(12);
  setFont(font);

  LblArea = new QLabel(QStringLiteral("캡쳐영역"), this);
  LblArea->setObjectName(QStringLiteral("LblArea"));
  LblArea->setGeometry(8, 8, 148, 15);
  ChkArea = new QComboBox(this);
  ChkArea->setObjectName(QStringLiteral("ChkArea"));
  ChkArea->setGeometry(9, 29, 145, 22);
  ChkArea->addItems({QStringLiteral("전체화면 캡쳐"), QStringLiteral("영역화면 캡쳐"),
                     QStringLiteral("활성중인 화면 캡쳐"), QStringLiteral("윈도우 컨트롤 캡쳐"),
                     QStringLiteral("웹페이지 캡쳐"), QStringLiteral("색상 추출"),
                     QStringLiteral("선택 후 주석 달기")});
  ChkArea->setItemDelegate(new TListDelegate(ChkArea));
  connect(ChkArea, &QComboBox::activated, this, pictaro::UserSlot([this] { ChkAreaChange(); }));

  PnlMain = new QStackedWidget(this);
  PnlMain->setObjectName(QStringLiteral("PnlMain"));
  PnlMain->setGeometry(8, 60, 145, 96);
  CardSaveTo = new QWidget(PnlMain);
  CardColor = new QWidget(PnlMain);
  CardRecording = new QWidget(PnlMain);
  PnlMain->addWidget(CardSaveTo);
  PnlMain->addWidget(CardColor);
  PnlMain->addWidget(CardRecording);

  LblSaveTo = new QLabel(QStringLiteral("저장형식"), CardSaveTo);
  LblSaveTo->setGeometry(0, 0, 145, 15);
  ChkSaveTo = new QComboBox(CardSaveTo);
  ChkSaveTo->setObjectName(QStringLiteral("ChkSaveTo"));
  ChkSaveTo->setGeometry(0, 21, 145, 22);
  ChkSaveTo->addItems({QStringLiteral("PNG"), QStringLiteral("JPG"), QStringLiteral("GIF"),
                       QStringLiteral("BMP"), QStringLiteral("MP4(동영상)"),
                       QStringLiteral("클립보드"), QStringLiteral("이미지창고"),
                       QStringLiteral("프린터")});
  ChkSaveTo->setItemDelegate(new TListDelegate(ChkSaveTo));
  connect(ChkSaveTo, &QComboBox::activated, this, pictaro::UserSlot([this] { ChkSaveToChange(); }));
  ChkJPG_qual = new QComboBox(CardSaveTo);
  ChkJPG_qual->setObjectName(QStringLiteral("ChkJPG_qual"));
  ChkJPG_qual->setGeometry(88, 21, 57, 22);
  ChkJPG_qual->addItems({QStringLiteral("100"), QStringLiteral("90"), QStringLiteral("80"),
                         QStringLiteral("70"), QStringLiteral("60")});
  ChkJPG_qual->setItemDelegate(new TListDelegate(ChkJPG_qual));
  ChkJPG_qual->hide();
  connect(ChkJPG_qual, &QComboBox::activated, this,
          pictaro::UserSlot([this] { ChkJPG_qualChange(); }));
  BtnOpenDir = new QPushButton(QStringLiteral("폴더열기"), CardSaveTo);
  BtnOpenDir->setObjectName(QStringLiteral("BtnOpenDir"));
  BtnOpenDir->setGeometry(0, 63, 145, 33);
  connect(BtnOpenDir, &QPushButton::clicked, this,
          pictaro::UserSlot([this] { BtnOpenDirClick(); }));

  // The colour picker's card.
  CreateColorCard();

  // The recording card: a red circle with the elapsed time on a white panel.
  PnlRecording = new QWidget(CardRecording);
  PnlRecording->setGeometry(0, 0, 145, 96);
  ShpRec = new TShape(TShape::Circle, Qt::red, PnlRecording);
  ShpRec->setGeometry(0, 8, 145, 81);
  LblRecording = new QLabel(QStringLiteral("녹화중"), PnlRecording);
  LblRecording->setGeometry(24, 30, 97, 15);
  LblRecording->setAlignment(Qt::AlignCenter);
  LblRecording->setStyleSheet(QStringLiteral("color: yellow; font-weight: bold;"));
  LvlRecTime = new QLabel(QStringLiteral("00:00:00.00"), PnlRecording);
  LvlRecTime->setGeometry(24, 51, 97, 15);
  LvlRecTime->setAlignment(Qt::AlignCenter);
  LvlRecTime->setStyleSheet(QStringLiteral("color: white;"));

  LblCopyright = new QLabel(QStringLiteral("바른홀드"), this);
  LblCopyright->setGeometry(8, 166, 145, 17);
  LblCopyright->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LblCopyright->setCursor(Qt::PointingHandCursor);
  LblCopyright->setStyleSheet(QStringLiteral("color: #0066cc;"));
  LblCopyright->installEventFilter(this);
}

void TFrmPictaro::ChkAreaChange() {
  ChkArea->setEnabled(false);
  // The list takes choices again however this ends.
  const pictaro::OnExit enable([this] { ChkArea->setEnabled(true); });
  PnlMain->setCurrentIndex(0);
  for (QWidget* tool : std::initializer_list<QWidget*>{FTools.Area, FTools.Line, FTools.Explorer})
    if (tool && tool->isVisible()) tool->close();
  const int index = ChkArea->currentIndex();
  QWidget* const tools[] = {nullptr, FTools.Area, nullptr, FTools.Line, FTools.Explorer, nullptr};
  if (index >= 0 && index < 6 && tools[index]) tools[index]->show();
  if (index == 5) PnlMain->setCurrentIndex(1);
  // The colour card's live preview runs only while that card shows.
  if (PnlMain->currentIndex() == 1)
    TmrColor->start();
  else
    TmrColor->stop();
  // The web page and colour picker areas are not remembered across starts.
  SaveConfig(QStringLiteral("area"), (index >= 0 && index <= 3) || index == aSelect ? index : 0);
}

void TFrmPictaro::ChkSaveToChange() {
  const bool jpeg = ChkSaveTo->currentIndex() == 1;
  // ScaleValue gives physical pixels; Qt lays widgets out in its logical ones.
  ChkSaveTo->resize(qRound(ScaleValue(jpeg ? 82 : 145) / devicePixelRatioF()) + FColumnExtra,
                    ChkSaveTo->height());
  ChkJPG_qual->setVisible(jpeg);
  SaveConfig(QStringLiteral("saveto"), ChkSaveTo->currentIndex());
}

void TFrmPictaro::ChkJPG_qualChange() {
  SaveConfig(QStringLiteral("jpeg_quality"), ChkJPG_qual->currentIndex());
}

void TFrmPictaro::Translate(const QString& NewLanguage) {
  // The main window takes the new language; every other window and the two lists are
  // translated from whatever language they show now.
  TranslateComponents(this, NewLanguage);
  for (QObject* other : std::initializer_list<QObject*>{FTools.Area, FTools.HotKey, FTools.Explorer,
                                                        FTools.Size, ChkArea, ChkSaveTo})
    if (other) TranslateComponents(other, QString());
  QApplication::setApplicationDisplayName(TranslateText(windowTitle()));
  setWindowTitle(TranslateText(windowTitle()));
  ShowTrayHint(QString());
  FitTexts();
  if (FTools.HotKey) FTools.HotKey->FitTexts();
  if (FTools.Size) FTools.Size->FitTexts();
}

void TFrmPictaro::BtnOpenDirClick() { OpenOrSaySo(SavePath); }

bool TFrmPictaro::SelectFolder(QString& Path) {
  QFileDialog dialog(this, TranslateText(QStringLiteral("폴더 선택")), Path);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  dialog.setLabelText(QFileDialog::Accept, TranslateText(QStringLiteral("선택")));
  KeepAboveOnTopWindows(&dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  Path = dialog.selectedFiles().first();
  return true;
}

void TFrmPictaro::MnuSaveDirClick() {
  if (SelectFolder(SavePath)) SaveConfig(QStringLiteral("path"), SavePath);
}

void TFrmPictaro::MnuHotKeyClick() {
  if (FTools.HotKey) FTools.HotKey->exec();
}

int TFrmPictaro::ScaleValue(int N) const { return ScaleValueBy(N, devicePixelRatioF()); }

void TFrmPictaro::LblCopyrightClick() { OpenOrSaySo(ProductPage()); }

bool TFrmPictaro::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == LblCopyright && Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
    pictaro::RunUserAction([this] { LblCopyrightClick(); });
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TFrmPictaro::MnuQuitClick() {
  QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(),
                  TranslateText(QStringLiteral("정말 종료하시겠습니까?")),
                  QMessageBox::Yes | QMessageBox::No);
  PrepareMessageBox(box, false);
  box.setDefaultButton(QMessageBox::No);
  if (box.exec() != QMessageBox::Yes) return;
  FCanClose = true;
  close();
}

void TFrmPictaro::HandleInstanceMessage(int Request) {
  // Requests that arrive while the window is still being created are dropped.
  if (!TrayIcon) return;
  if (Request == pictaro::platform::kShowRequest) {
    TrayIcon->ShowApplication();
  } else if (Request == pictaro::platform::kQuitRequest) {
    FSession->FinishRecording();
    FCanClose = true;
    close();
  }
}

void TFrmPictaro::HandleQueryEndSession() {
  FSession->FinishRecording();
  FCanClose = true;
  close();
}

void TFrmPictaro::closeEvent(QCloseEvent* Event) {
  if (!FCanClose) {
    Event->ignore();
    // Hidden, the window comes back from the tray icon; without a notification area
    // nothing could bring it back, so it is minimised instead.
    if (TrayIcon && TTrayIconEx::HostAvailable())
      TrayIcon->HideApplication();
    else
      showMinimized();
    return;
  }
  if (FSession->IsRecording()) {
    Event->ignore();
    const QString refusal = TranslateText(QStringLiteral("녹화중입니다."));
    // Not waited for: the recording goes on, and a capture asked for meanwhile is told it
    // runs.
    SayInBox(QMessageBox::Information, QString(), refusal, false);
    return;
  }
  Event->accept();
  QApplication::quit();
}

void TFrmPictaro::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::RightButton) Menu->popup(QCursor::pos());
}
