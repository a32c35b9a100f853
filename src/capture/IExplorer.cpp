#include "capture/IExplorer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLibrary>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "capture/WebBrowser.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"

namespace {

const QString kBlank = QStringLiteral("about:blank");
const QString kAddressHint = QStringLiteral("https://");

// The engine's module: beside the executable in a build, in the library folder once
// installed.
TCreateWebBrowser loadEngine() {
  static TCreateWebBrowser create = nullptr;
  if (create) return create;
  const QString name = QStringLiteral(PICTARO_WEBENGINE_MODULE);
  QString failure;
  // PICTARO_MODULE_DIR is relative to the executable's folder ("../lib/<arch>/pictaro").
  const QString here = QCoreApplication::applicationDirPath();
  for (const QString& folder :
       {here, QDir::cleanPath(here + QStringLiteral("/" PICTARO_MODULE_DIR))}) {
    const QString path = folder + QLatin1Char('/') + name;
    if (!QFileInfo::exists(path)) continue;
    // The module stays loaded for the program's life: its windows live as long.
    QLibrary module(path);
    module.setLoadHints(QLibrary::PreventUnloadHint);
    create = reinterpret_cast<TCreateWebBrowser>(module.resolve(kCreateWebBrowserSymbol));
    if (create) return create;
    failure = module.errorString();
  }
  if (failure.isEmpty()) failure = QStringLiteral("%1 was not found").arg(name);
  throw std::runtime_error("The web browser cannot be started: " + failure.toStdString());
}

}  // namespace

TFrmIExplorer::TFrmIExplorer(TIExplorerHooks Hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), FHooks(std::move(Hooks)) {
  setObjectName(QStringLiteral("FrmIExplorer"));
  setWindowRole(QStringLiteral("TFrmIExplorer"));
  CreateControls();
  TranslateComponents(this, QString());
  // A program started with the web page area stored wants its browser at once.
  if (FHooks.Area && FHooks.Area() == kArea) show();
}

TFrmIExplorer::~TFrmIExplorer() {}

void TFrmIExplorer::CreateControls() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  setFont(font);
  resize(695, 572);
  setWindowTitle(QApplication::applicationDisplayName());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  PnlToolbar = new QWidget(this);
  PnlToolbar->setFixedHeight(37);
  auto* bar = new QHBoxLayout(PnlToolbar);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(0);
  PnlHistory = new QWidget(PnlToolbar);
  PnlHistory->setFixedWidth(57);
  PnlAddress = new QWidget(PnlToolbar);
  PnlEnd = new QWidget(PnlToolbar);
  PnlEnd->setFixedWidth(8);
  bar->addWidget(PnlHistory);
  bar->addWidget(PnlAddress, 1);
  bar->addWidget(PnlEnd);

  const auto makeButton = [this](const char* name, int left) {
    auto* button = new QToolButton(PnlHistory);
    button->setObjectName(QLatin1String(name));
    button->setAutoRaise(true);
    button->setGeometry(left, 0, 25, 37);
    button->setEnabled(false);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
  };
  BtnBack = makeButton("BtnBack", 0);
  BtnForward = makeButton("BtnForward", 25);
  connect(BtnBack, &QToolButton::clicked, this, [this] {
    pictaro::RunUserAction([this] {
      if (WB) WB->GoBack();
    });
  });
  connect(BtnForward, &QToolButton::clicked, this, [this] {
    pictaro::RunUserAction([this] {
      if (WB) WB->GoForward();
    });
  });

  EdtAddress = new QLineEdit(kAddressHint, PnlAddress);
  EdtAddress->setObjectName(QStringLiteral("EdtAddress"));
  auto* field = new QVBoxLayout(PnlAddress);
  field->setContentsMargins(0, 8, 0, 8);
  field->addWidget(EdtAddress);
  connect(EdtAddress, &QLineEdit::returnPressed, this,
          [this] { pictaro::RunUserAction([this] { Edit1KeyPress(); }); });

  layout->addWidget(PnlToolbar);
  layout->addStretch(1);

  // Alt+D anywhere in the program while this window shows: Qt keeps a shortcut of a
  // hidden window inactive, so the key then passes.
  auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_D), this);
  shortcut->setContext(Qt::ApplicationShortcut);
  connect(shortcut, &QShortcut::activated, this, [this] { EventsShortCut(); });
}

void TFrmIExplorer::StartEngine() {
  if (WB) return;
  TWebBrowserEvents events;
  events.TitleChange = [this](const QString& Text) { WBTitleChange(Text); };
  events.DocumentComplete = [this] { WBDocumentComplete(); };
  events.CommandStateChange = [this](int Command, bool Enable) {
    WBCommandStateChange(Command, Enable);
  };
  WB = loadEngine()(this, events);
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // The page takes the place of the stretch below the tool bar.
  delete layout->takeAt(1);
  layout->addWidget(WB->Control(), 1);
  WB->Navigate(kBlank);
}

void TFrmIExplorer::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // The style's icons cost a megabyte that a program without web pages never needs.
  if (BtnBack->icon().isNull()) {
    BtnBack->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    BtnForward->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
  }
  // The window shows at once; the engine, which takes a moment, starts right after.
  if (!WB)
    QTimer::singleShot(0, this, [this] {
      if (isVisible()) pictaro::RunUserAction([this] { StartEngine(); });
    });
}

void TFrmIExplorer::closeEvent(QCloseEvent* Event) {
  // The user's own close (the close box, the window manager) goes back to the entire
  // screen and stores it. A close by the main window, because another area was chosen,
  // comes from the program and keeps that choice.
  if (Event->spontaneous()) {
    if (FHooks.SetArea) FHooks.SetArea(0);
    if (FHooks.SaveConfig) FHooks.SaveConfig(QStringLiteral("area"), 0);
  }
  // Hidden, not destroyed: the page stays loaded for the next time.
  Event->accept();
}

void TFrmIExplorer::Edit1KeyPress() {
  if (WB) WB->Navigate(EdtAddress->text().trimmed());
}

void TFrmIExplorer::WBTitleChange(const QString& Text) {
  setWindowTitle(Text == kBlank ? TranslateText(QApplication::applicationDisplayName()) : Text);
}

void TFrmIExplorer::WBDocumentComplete() {
  const QString location = WB->LocationURL();
  EdtAddress->setText(location == kBlank ? kAddressHint : location);
}

void TFrmIExplorer::WBCommandStateChange(int Command, bool Enable) {
  if (Command == CSC_NAVIGATEFORWARD) BtnForward->setEnabled(Enable);
  if (Command == CSC_NAVIGATEBACK) BtnBack->setEnabled(Enable);
}

void TFrmIExplorer::EventsShortCut() {
  activateWindow();
  raise();
  EdtAddress->setFocus(Qt::ShortcutFocusReason);
  EdtAddress->selectAll();
}
