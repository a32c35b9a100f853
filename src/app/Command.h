#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/CaptureRequest.h"
#include "base/CaptureOptions.h"

// Captures asked for besides the hotkey: the tray menu's items and the capture command of
// a later start ("pictaro --capture"). Each is one press of the hotkey with its own area,
// target and folder, and changes nothing in the window or the settings. A delayed capture
// counts down in the tray icon's tooltip; there is one count down at a time.
class TCaptureSession;

class TCaptureCommand : public QObject {
  Q_OBJECT
 public:
  // Gets what the capture did; a capture that did not happen gets a Failed outcome.
  using TAnswer = std::function<void(const TCaptureOutcome&)>;

  // ShowCount: the seconds left of a count down as they change, 0 when it has ended.
  TCaptureCommand(TCaptureSession& Session, std::function<void(int Seconds)> ShowCount);
  ~TCaptureCommand() override;

  // Captures asked for before the windows they need exist run once this is called.
  void SetReady();
  // Captures after Options.DelayMs what the window's choices and Options ask for. Answer
  // may be empty (a tray item's capture): a failure is then only shown, as for the hotkey.
  void Run(const pictaro::CaptureOptions& Options, TAnswer Answer);
  // A later start's capture request: the options it encodes, and where its answer goes.
  void RunEncoded(const std::string& Payload, TAnswer Answer);
  bool Counting() const { return FCount.isActive(); }
  // Stops the count down; its capture is answered as cancelled.
  void Cancel();

  // The menu's items: capture once the menu has gone; count three seconds down, or stop
  // the count down that runs.
  void CaptureNowClick();
  void CaptureDelayedClick();
  // Selects and marks up a part of the frozen screen, once the menu has gone.
  void CaptureSelectClick();

 private:
  struct TWaiting {
    pictaro::CaptureOptions Options;
    TAnswer Answer;
  };
  void Start(TWaiting Capture);
  void Press(const TWaiting& Capture);
  void CountDown();
  void EndCount();
  static void Tell(const TAnswer& Answer, const TCaptureOutcome& Outcome);

  TCaptureSession& FSession;
  std::function<void(int Seconds)> FShowCount;
  bool FReady = false;
  std::vector<TWaiting> FEarly;
  // The count down: one tick per second shown.
  QTimer FCount;
  QElapsedTimer FCountClock;
  TWaiting FCounted;
};
