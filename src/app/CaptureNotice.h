#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "app/CaptureRequest.h"
#include "platform/Notifications.h"

class TTrayIconEx;

// What the user is told after a press of the hotkey, and what a click on it opens.
struct TNotice {
  enum TClick : std::uint8_t { None, ShowFile, OpenLink };
  QString Title;  // empty: nothing to tell
  QString Text;
  TClick Click = None;
  QString Target;      // the file to show or the link to open
  QString Image;       // a picture to show beside the text
  QString ClickLabel;  // what the click does, for services that show it
};

// The notice for Outcome, in the current language. A failure whose reason the program
// shows in a message box tells nothing here: the same reason twice is noise.
TNotice NoticeFor(const TCaptureOutcome& Outcome);

// Tells the user where each capture went: through the desktop's notification service,
// or in a balloon by the tray icon where there is none, or not at all when neither can
// be shown. Never in the way of a capture: showing one cannot fail a press.
class TCaptureNotifier : public QObject {
  Q_OBJECT
 public:
  // Enabled says, at each press, whether the user wants to be told.
  TCaptureNotifier(TTrayIconEx& TrayIcon, std::function<bool()> Enabled);
  ~TCaptureNotifier() override;

  void Show(const TCaptureOutcome& Outcome) noexcept;

 private:
  void ShowBalloon(const TNotice& Notice);
  // What a click on Notice does; a user action.
  void Click(const TNotice& Notice);

  TTrayIconEx& FTrayIcon;
  std::function<bool()> FEnabled;
  pictaro::platform::NotificationService FService;
  TNotice FBalloon;  // the notice the tray's balloon shows now
};
