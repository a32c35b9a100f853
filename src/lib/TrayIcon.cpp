#include "lib/TrayIcon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include "lib/UserAction.h"
#include "platform/x11/WindowManager.h"

TTrayIconEx::TTrayIconEx(QMenu* PopupMenu, QWidget* MainWindow)
    : FTrayIcon(std::make_unique<QSystemTrayIcon>(QApplication::windowIcon())),
      FMainWindow(MainWindow) {
  FTrayIcon->setContextMenu(PopupMenu);
  connect(FTrayIcon.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
              pictaro::RunUserAction([this] { TrayIconClick(); });
          });
  connect(FTrayIcon.get(), &QSystemTrayIcon::messageClicked, this, &TTrayIconEx::MessageClicked);
}

TTrayIconEx::~TTrayIconEx() = default;

void TTrayIconEx::ShowApplication() {
  if (!FMainWindow) return;
  // A Wayland compositor lets no program take its own window back from the minimised
  // ones, raise it, or even learn that it is minimised (the toolkit's state says normal
  // again): a window without the keyboard is shown again as a new one, which comes up
  // on top with the keyboard.
  if (FMainWindow->isVisible() && !FMainWindow->isActiveWindow() &&
      QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    FMainWindow->hide();
    FMainWindow->setWindowState(FMainWindow->windowState() & ~Qt::WindowMinimized);
  }
  if (FMainWindow->isMinimized()) FMainWindow->showNormal();
  if (!FMainWindow->isVisible()) FMainWindow->show();
  ForceForegroundWindow(FMainWindow);
}

void TTrayIconEx::HideApplication() {
  if (FMainWindow) FMainWindow->hide();
}

bool TTrayIconEx::HostAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

QString TTrayIconEx::Hint() const { return FTrayIcon->toolTip(); }

void TTrayIconEx::SetHint(const QString& Hint) {
  QString hint = Hint.left(127);
  // Never leave half of a surrogate pair at the cut.
  if (!hint.isEmpty() && hint.back().isHighSurrogate()) hint.chop(1);
  FTrayIcon->setToolTip(hint);
}

void TTrayIconEx::SetRecording(bool Recording) {
  if (Recording == FRecording) return;
  FRecording = Recording;
  const QIcon plain = QApplication::windowIcon();
  if (!Recording) {
    FTrayIcon->setIcon(plain);
    return;
  }
  // A red dot with a white ring over the lower right of the icon, as recorders show it.
  constexpr int kSize = 64;
  QPixmap pixmap = plain.pixmap(kSize, kSize);
  if (pixmap.isNull()) {
    pixmap = QPixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
  }
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 4));
  painter.setBrush(QColor(0xE0, 0x10, 0x10));
  const int side = pixmap.width() * 11 / 20;
  painter.drawEllipse(pixmap.width() - side - 2, pixmap.height() - side - 2, side, side);
  painter.end();
  FTrayIcon->setIcon(QIcon(pixmap));
}

bool TTrayIconEx::Visible() const { return FTrayIcon->isVisible(); }

void TTrayIconEx::SetVisible(bool Visible) { FTrayIcon->setVisible(Visible); }

bool TTrayIconEx::ShowMessage(const QString& Title, const QString& Text) {
  if (!FTrayIcon->isVisible() || !HostAvailable() || !QSystemTrayIcon::supportsMessages())
    return false;
  // Long enough to read two lines; a balloon stays out of the next capture's way after.
  constexpr int kShownMilliseconds = 6000;
  FTrayIcon->showMessage(Title, Text, QApplication::windowIcon(), kShownMilliseconds);
  return true;
}

void TTrayIconEx::ForceForegroundWindow(QWidget* Wnd) {
  Wnd->raise();
  Wnd->activateWindow();
  pictaro::platform::activateWindow(static_cast<std::uint32_t>(Wnd->winId()));
}

void TTrayIconEx::TrayIconClick() { ShowApplication(); }
