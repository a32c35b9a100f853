#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/CaptureRequest.h"
#include "app/Controller.h"
#include "capture/Rect.h"

class TCapture;
class TRecorder;
class TWebBrowser;
namespace pictaro::platform {
class SoundPlayer;
}

// Whether a press can start: idle; running (a capture, or a recording, which a press
// for a film stops); busy (a recording starting).
enum TStatus : std::uint8_t { stIdle, stRunning, stBusy };

// What the recording shows while it runs.
enum class TRecordingShown : std::uint8_t {
  Starting,  // the recording card, before the recorder is asked
  Running,   // Time: the elapsed time, "00:00:00" at its start
  Ended,     // the window as it is between recordings
};

// What the session needs of the program around it, each as a small function; an unset
// one is taken as "there is none".
struct TSessionHooks {
  // What the window's lists and menu ask for now.
  std::function<TCaptureRequest()> Chosen;
  // The region frame's hole.
  std::function<std::optional<TRect>()> Region;
  // The browser window's page.
  std::function<TWebBrowser*()> Browser;
  // The pixels per inch a printed capture is laid out at.
  std::function<int()> PrintDpi;
  // The capture hotkey as the user presses it: "Ctrl+Shift+PrintScreen".
  std::function<QString()> HotKeyText;
  // The colour code the colour card shows; empty when it shows none. Fresh: read under
  // the pointer first, unless the card follows the pointer already.
  std::function<QString(bool Fresh)> ShownColor;
  // A colour was taken: on top of the picked colours. Picked: the desktop's own picker
  // chose it, and the card shows it from now on.
  std::function<void(const QString& Text, bool Picked)> ColorTaken;
  std::function<void(TRecordingShown What, const QString& Time)> ShowRecording;
};

// What one press does, for every place a press comes from: the hotkey, the tray's items,
// the capture command of a later start, the overlay's end and a desktop's shortcut. It
// holds the busy state, sends an image press to the controller, takes a colour, starts
// and stops a recording and tells of a film left unfinished, plays the sounds and names
// the files. Each press's outcome is announced once (CaptureDone) and given to whoever
// asked for it.
class TCaptureSession : public QObject {
  Q_OBJECT
 public:
  // Gets what one press did, once.
  using TAnswer = std::function<void(const TCaptureOutcome&)>;

  TCaptureSession(std::unique_ptr<TCapture> Grabber, TSessionHooks Hooks);
  ~TCaptureSession() override;

  // One press with what the window asks for now.
  void Press();
  // One press with its own request. Answer (may be empty) gets what it did: a press that
  // stops a recording, the film once ffmpeg has finished it; a press that did nothing,
  // why. Throws pictaro::UserError with the reason the user is shown, once the failure
  // has been announced.
  void Press(const TCaptureRequest& Request, const TAnswer& Answer = {});
  // Puts the colour under the pointer, as the card shows it, on top of the picked colours
  // and on the clipboard; what it did. Fresh: as a press, the card reads the pointer's
  // colour first unless it follows the pointer already.
  TCaptureOutcome TakeColor(bool Fresh = false);

  TStatus Status() const { return FStatus; }
  // From the start of a recording until the recording tick has found ffmpeg ended.
  bool IsRecording() const { return FRecorder != nullptr; }
  void RecordStop();
  // The program must end: a running recording is stopped and its file finished first; a
  // film left unfinished is told.
  void FinishRecording();
  // Makes films of the copies a Pictaro ended during their making left hidden in the save
  // folder, each under the next free name, and tells of each.
  void RecoverFilms();
  // Whether a web page can be captured: the browser window is open.
  bool BrowserOpen() const;
  // What the window's lists and menu ask for now.
  TCaptureRequest Chosen() const;

  // The path of the next capture file in Folder, by the chosen naming.
  QString NewFilename(const QString& Ext, const QString& Folder) const;

  TCapture& Grabber() const { return *FGrabber; }
  // Replaces the grabber (one that finds no display, in tests).
  void SetGrabber(std::unique_ptr<TCapture> Grabber);
  // What makes images and sends them to their targets.
  TCaptureController& Controller() { return FController; }

 signals:
  // Once for each press, with what it did; a failure is announced before its reason is
  // shown. A recording announces its start, then its film when ffmpeg has finished it.
  void CaptureDone(const TCaptureOutcome& Outcome);

 private:
  TCaptureOutcome CaptureStart(const TCaptureRequest& Request);
  TCaptureOutcome RecordStart(const TCaptureRequest& Request);
  void RecordTick();
  // Announces the end of a recording to all and to the presses that stopped it.
  void Ended(const TCaptureOutcome& Outcome);
  void ShowRecording(TRecordingShown What, const QString& Time = {});
  // The recording's end shown, and the next press free to start.
  void ShowEnded();
  void PlaySound();

  std::unique_ptr<TCapture> FGrabber;
  TSessionHooks FHooks;
  TCaptureController FController;
  TStatus FStatus = stIdle;
  std::unique_ptr<TRecorder> FRecorder;
  // The recording tick: the elapsed time, and ffmpeg's end.
  QTimer FRecTimer;
  // Presses that stopped the recording, waiting for its film.
  std::vector<TAnswer> FFilmWaiters;
  std::unique_ptr<pictaro::platform::SoundPlayer> FSound;
};
