#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>

#include "base/Posix.h"
#include "capture/Rect.h"

class QTimer;
class QWidget;
class TCapture;
class TChildProcess;
class TFrameFeed;
namespace pictaro::platform {
class AtomicFile;
class PipeWireStream;
class ScreenCast;
}  // namespace pictaro::platform

// A screen rectangle asked anew on every copy tick of a region recording.
using TFuncOfRect = std::function<TRect()>;

// How a recording ended, once the recorder no longer runs.
struct TRecordEnd {
  // ffmpeg finished the film when it was asked to: the film is whole.
  bool Finished = false;
  // ffmpeg did not end within a few seconds of the stop and was ended.
  bool Forced = false;
  // ffmpeg's end: its exit code, or the signal that ended it (then ExitCode is -1).
  int ExitCode = -1;
  int ExitSignal = 0;
  bool Started = false;
  // The seconds of film that play in the file; negative when none do.
  double Seconds = -1;
};

// One MP4 recording by ffmpeg: of the monitor under the pointer, which ffmpeg grabs
// itself, or of a region, whose pixels the recorder grabs every 30 ms and hands to
// ffmpeg. ffmpeg finishes the file when it reads "q". The owner sets the properties,
// starts, stops, and frees the object once IsRunning() has turned false.
class TRecorder : public QObject {
  Q_OBJECT
 public:
  TRecorder();
  // A recording still running is asked to finish and given a few seconds for it.
  ~TRecorder() override;

  bool Audio = false;
  bool Mouse = true;
  bool Logging = false;
  QString FFMpeg;
  // The film's path. A start creates the file there, unless Claim() did; ffmpeg writes
  // only into that file, which no other file can take the place of.
  QString Output;
  // Creates the film's file at Path, which nothing may hold yet (not even a symbolic
  // link that points nowhere), and makes it the Output. Throws std::system_error, with
  // EEXIST when the name is taken.
  void Claim(const QString& Path);
  // Where Logging appends ffmpeg's lines; LogPath() unless set.
  QString LogFile;

  bool IsRunning() const { return FIsRunning; }
  // The last elapsed time ffmpeg printed, as it printed it.
  QString RecTime() const { return FRecTime; }

  // Records Monitor, the whole monitor nearest the pointer, as ffmpeg grabs it.
  void Start(const TRect& Monitor);
  // Records the rectangle Rect gives, asked anew on every tick, through Capture.
  void Start(TCapture& Capture, TFuncOfRect Rect);
  // Records the monitor the desktop shares through its screen cast (Wayland, where no
  // program may read the screen itself): all of it, or the rectangle Rect gives, asked
  // anew on every tick, when Rect is set. The compositor sends a frame only when the
  // picture changes; the newest is sent again in between. Returns once ffmpeg has taken
  // the first frame, so the film lasts from then to the stop. Throws DesktopRefused when
  // the desktop's user does not allow it, DesktopFailed when the desktop cannot start
  // its screen cast, std::runtime_error when it offers none or sends no picture.
  void StartCast(TFuncOfRect Rect);
  // The desktop's leave to share the screen again without asking its user: read by
  // StartCast, which puts the desktop's next one here (each is good for one cast).
  QString CastToken;
  // Asks ffmpeg to finish the file; again while it is finishing does no harm. ffmpeg that
  // has not ended StopGraceMs after the "q" is sent SIGTERM, and KillGraceMs later
  // SIGKILL.
  void Stop();
  int StopGraceMs = 5000;
  int KillGraceMs = 3000;
  const TRecordEnd& End() const { return FEnd; }
  // Whether ffmpeg has ended and the film is being copied into an ordinary MP4: a
  // recorder freed now leaves the film as ffmpeg wrote it, which plays.
  bool Copying() const { return FPhase == phRemux; }
  // Waits up to Milliseconds for ffmpeg to end; true when it has.
  bool WaitForEnd(int Milliseconds);

  // The PulseAudio source to record: the default one, else the first; empty when ffmpeg
  // lists none within a few seconds.
  QString GetDriver();

  // ffmpeg beside the executable in AppDir, else the one on the PATH; empty when none.
  static QString FindFFmpeg(const QString& AppDir);
  // The film's name that the hidden copy Name was being made of, beside it in the same
  // folder; empty when Name is no such copy.
  static QString FilmOfCopy(const QString& Name);
  // Whether the MP4 file open at Fd has its index (a "moov" box at its top level): a copy
  // whose ffmpeg wrote it to its end plays; one cut off before has none.
  static bool HasIndex(int Fd);
  // "ffmpeg.log" beside the executable when that folder is writable, else in the user's
  // state folder.
  static QString LogPath();

  // The region path's feed, for measurements; null in a monitor recording.
  const TFrameFeed* Feed() const { return FFeed.get(); }

 private:
  void Execute(const QStringList& Arguments);
  void CMDNewLine(const QString& NewLine, int OutputType);
  void CMDTerminated();
  // After ffmpeg: the film copied into an ordinary MP4, or else read to see what plays.
  void Repair();
  void RepairTerminated();
  // Runs ffmpeg after the recording's, with the descriptors Passed.
  void RunAfter(const QStringList& Arguments, std::initializer_list<int> Passed);
  // Ends an ffmpeg that does not honour the stop.
  void CheckStop();
  void SendQuit();
  void TimerTimer();
  void WriteLog(const QString& Line);
  // Sends the waiting "q" once the frames have all gone out.
  void QuitWhenFed();
  // A cast recording's tick: the region asked anew; a cast the desktop ended stops.
  void CastTick();
  // Ends the screen cast, and with it the desktop's sign that the screen is shared.
  void EndCast();
  // Removes the film's file when ffmpeg wrote nothing into it and it still has its name.
  void DropEmptyFilm();
  // The film's size, as its descriptor says; -1 without one.
  qint64 FilmSize() const;
  // Whether the film's path still leads to the file this recorder created.
  bool FilmNamed() const;

  std::unique_ptr<TChildProcess> FCMD;
  // The run after ffmpeg's: the copy into an ordinary MP4, then perhaps the reading.
  enum TPhase : std::uint8_t { phRecording, phRemux, phProbe, phDone };
  TPhase FPhase = phRecording;
  std::unique_ptr<TChildProcess> FAfter;
  std::unique_ptr<TChildProcess> FAfterBefore;
  QString FAfterTime;
  // The film's file, created at the start and held until the recorder goes.
  pictaro::platform::UniqueFd FFilm;
  // The ordinary MP4 being made, beside the film and hidden, until it replaces the film.
  std::unique_ptr<pictaro::platform::AtomicFile> FCopy;
  TRecordEnd FEnd;
  bool FStopAsked = false;
  // Since the "q" was sent; invalid before.
  QElapsedTimer FStopClock;
  bool FTerminated = false;
  std::unique_ptr<QTimer> FStopTimer;
  TCapture* FCapture = nullptr;
  std::unique_ptr<QWidget> FVirtual;
  std::unique_ptr<QTimer> FTimer;
  std::unique_ptr<TFrameFeed> FFeed;
  // The region's grabber, used by the feed's thread alone.
  std::unique_ptr<TCapture> FFeedCapture;
  // The feed's frame when the grab cannot be used as it is (a rectangle partly off the
  // screen, or smaller than the frames).
  std::unique_ptr<std::uint8_t[]> FFeedFrame;
  TFuncOfRect FRect;
  // The rectangle as the copy tick last read it, for the feed's thread.
  std::mutex FRectLock;
  TRect FCurrentRect;
  QString FDriver;
  QString FRecTime = QStringLiteral("00:00:00.00");
  bool FIsRunning = false;
  bool FLogFailed = false;
  // The "q" waits until the region's last frames have reached ffmpeg.
  bool FQuitPending = false;
  // The desktop's screen cast and its frames, while a cast recording runs.
  std::unique_ptr<pictaro::platform::ScreenCast> FCast;
  std::unique_ptr<pictaro::platform::PipeWireStream> FStream;
};
