#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

// The program's life in the notification area: one icon with a tooltip and the main
// popup menu, and hiding the application to the icon and bringing it back.
class TTrayIconEx : public QObject {
  Q_OBJECT
 public:
  TTrayIconEx(QMenu* PopupMenu, QWidget* MainWindow);
  ~TTrayIconEx() override;

  void ShowApplication();
  // Hides the main window: an unmapped window has no task bar entry and is left out of
  // the window switcher.
  void HideApplication();
  // Whether a notification area shows the icon (stock GNOME has none): only then can a
  // hidden main window be brought back by the user.
  static bool HostAvailable();

  QString Hint() const;
  // The notification area shows at most 127 characters of the tooltip.
  void SetHint(const QString& Hint);
  // The icon with a red recording mark, or the plain one.
  void SetRecording(bool Recording);
  bool Visible() const;
  void SetVisible(bool Visible);
  // A balloon by the icon, for desktops without a notification service; false when
  // there is no visible icon to show it by.
  bool ShowMessage(const QString& Title, const QString& Text);

 signals:
  // The user clicked the last balloon.
  void MessageClicked();

 private:
  void ForceForegroundWindow(QWidget* Wnd);
  void TrayIconClick();

  std::unique_ptr<QSystemTrayIcon> FTrayIcon;
  QWidget* FMainWindow;
  bool FRecording = false;
};
