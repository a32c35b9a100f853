#include "recording/Recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "base/Folders.h"
#include "capture/Capture.h"
#include "lib/Messages.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"
#include "platform/AtomicFile.h"
#include "platform/wayland/PipeWireStream.h"
#include "platform/wayland/ScreenCast.h"
#include "recording/CastFrame.h"
#include "recording/ChildProcess.h"
#include "recording/FfmpegCommand.h"
#include "recording/FrameFeed.h"

namespace {

// How long the source listing may take before the recording goes on without sound.
constexpr int kListingMilliseconds = 3000;
// How long a recorder that goes while ffmpeg runs waits for the file to be finished.
constexpr int kFinishMilliseconds = 5000;
// The descriptor at which a run of ffmpeg finds the first of what it reads and writes:
// the region's frames, where there are any, then the film, then the film's copy.
constexpr int kFirstPassed = 3;
// How long a screen cast may take to send its first frame, and ffmpeg to take it.
constexpr int kFirstFrameMilliseconds = 10'000;

std::string localPath(const QString& Path) { return QFile::encodeName(Path).toStdString(); }

}  // namespace

TRecorder::TRecorder() {
  // The relay window stands for the recorded region: a black tool window just below the
  // primary screen, which no window manager handles, so it never takes the focus, shows
  // in no task list and is never moved onto the screen.
  FVirtual = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint |
                                                    Qt::WindowDoesNotAcceptFocus |
                                                    Qt::X11BypassWindowManagerHint);
  FVirtual->setWindowTitle(QStringLiteral("Virtual_Screen"));
  FVirtual->setAttribute(Qt::WA_ShowWithoutActivating);
  FVirtual->setAutoFillBackground(true);
  QPalette palette = FVirtual->palette();
  palette.setColor(QPalette::Window, Qt::black);
  FVirtual->setPalette(palette);
  if (const QScreen* primary = QGuiApplication::primaryScreen())
    FVirtual->move(primary->geometry().left(), primary->geometry().bottom() + 2);
  FVirtual->resize(2, 2);
  FVirtual->show();

  FTimer = std::make_unique<QTimer>();
  FTimer->setInterval(30);
  FTimer->setTimerType(Qt::PreciseTimer);
  connect(FTimer.get(), &QTimer::timeout, this,
          [this] { pictaro::RunUserAction([this] { TimerTimer(); }); });

  FStopTimer = std::make_unique<QTimer>();
  FStopTimer->setInterval(200);
  connect(FStopTimer.get(), &QTimer::timeout, this,
          [this] { pictaro::RunUserAction([this] { CheckStop(); }); });
}

TRecorder::~TRecorder() {
  if (FIsRunning) {
    Stop();
    WaitForEnd(kFinishMilliseconds);
  }
  // A copy cut short leaves the film as ffmpeg wrote it, and goes.
  FAfter.reset();
  FAfterBefore.reset();
  FCopy.reset();
  FStopTimer.reset();
  FCMD.reset();
  DropEmptyFilm();
  FTimer.reset();
  FFeed.reset();
  FFeedCapture.reset();
  FFeedFrame.reset();
  EndCast();
  FVirtual.reset();
}

void TRecorder::Claim(const QString& Path) {
  pictaro::platform::UniqueFd film = pictaro::platform::claimName(localPath(Path), 0666);
  if (!film)
    throw std::system_error(errno, std::generic_category(), "Cannot write " + localPath(Path));
  FFilm = std::move(film);
  Output = Path;
}

qint64 TRecorder::FilmSize() const {
  struct stat held {};
  if (!FFilm || ::fstat(FFilm.get(), &held) != 0) return -1;
  return held.st_size;
}

bool TRecorder::FilmNamed() const {
  struct stat held {};
  struct stat named {};
  return FFilm && ::fstat(FFilm.get(), &held) == 0 &&
         ::lstat(localPath(Output).c_str(), &named) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

void TRecorder::DropEmptyFilm() {
  if (FilmSize() == 0 && FilmNamed()) ::unlink(localPath(Output).c_str());
  FFilm = pictaro::platform::UniqueFd();
}

QString TRecorder::FindFFmpeg(const QString& AppDir) {
  const QFileInfo beside(QDir(AppDir).filePath(QStringLiteral("ffmpeg")));
  if (beside.isFile() && beside.isExecutable()) return beside.absoluteFilePath();
  return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QString TRecorder::LogPath() {
  const QString appDir = QCoreApplication::applicationDirPath();
  if (::access(QFile::encodeName(appDir).constData(), W_OK) == 0)
    return QDir(appDir).filePath(QStringLiteral("ffmpeg.log"));
  return QFile::decodeName(pictaro::platform::stateHome().c_str()) +
         QStringLiteral("/pictaro/ffmpeg.log");
}

QString TRecorder::GetDriver() {
  // The listing holds up the window, as briefly as it can: a listing that hangs means
  // no sound, not a frozen program.
  QProcess listing;
  listing.setProcessChannelMode(QProcess::MergedChannels);
  listing.setStandardInputFile(QProcess::nullDevice());
  listing.start(FFMpeg, ListSourcesArguments());
  if (!listing.waitForStarted(kListingMilliseconds)) return QString();
  if (!listing.waitForFinished(kListingMilliseconds)) {
    listing.kill();
    listing.waitForFinished(1000);
    return QString();
  }
  return ParseSources(QString::fromUtf8(listing.readAll()));
}

void TRecorder::Start(const TRect& Monitor) {
  if (!FFilm) Claim(Output);
  FRecTime = QStringLiteral("00:00:00.00");
  FIsRunning = true;
  FLogFailed = false;
  FEnd = {};
  FPhase = phRecording;
  FStopAsked = false;
  FTerminated = false;
  FStopClock.invalidate();
  TRecordCommand command;
  command.FilmOutput = kFirstPassed + (FFeed ? 1 : 0);
  if (FRect) {
    command.Region = true;
    command.FrameWidth = FFeed->Width();
    command.FrameHeight = FFeed->Height();
  } else {
    command.Monitor = Monitor;
    command.Display = qEnvironmentVariable("DISPLAY");
    command.Mouse = Mouse;
  }
  if (Audio) FDriver = GetDriver();
  command.Driver = FDriver;
  Execute(RecordArguments(command));
}

void TRecorder::Start(TCapture& Capture, TFuncOfRect Rect) {
  if (!FFilm) Claim(Output);
  FIsRunning = true;
  FCapture = &Capture;
  FCapture->SetShowCursor(Mouse);
  FRect = std::move(Rect);
  FCurrentRect = FRect();
  const int width = std::max(2, EvenSize(FCurrentRect.Width()));
  const int height = std::max(2, EvenSize(FCurrentRect.Height()));
  const qreal ratio = FVirtual->devicePixelRatioF();
  FVirtual->resize(qMax(1, qRound(width / ratio)), qMax(1, qRound(height / ratio)));
  // The frames are grabbed on the feed's thread, each at its own frame time, with a
  // grabber of their own: the window's grabber belongs to the user-interface thread.
  FFeedCapture = std::make_unique<TCapture>(Capture.Desktop().another());
  FFeedCapture->SetShowCursor(Mouse);
  FFeedFrame = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) * 4 *
                                                static_cast<std::size_t>(height));
  FFeed = std::make_unique<TFrameFeed>(
      width, height, [this, width, height](std::size_t& Stride) -> const std::uint8_t* {
        TRect rect;
        {
          std::lock_guard lock(FRectLock);
          rect = FCurrentRect;
        }
        // The frames keep the size they started with: a larger rectangle is cut at their
        // edges, a smaller one leaves the last pixels around it.
        const TRect inside{rect.Left, rect.Top, rect.Left + std::min(rect.Width(), width),
                           rect.Top + std::min(rect.Height(), height)};
        if (inside.Width() == width && inside.Height() == height)
          if (const std::uint8_t* pixels = FFeedCapture->Grab(inside, Stride)) return pixels;
        Stride = static_cast<std::size_t>(width) * 4;
        FFeedCapture->CaptureInto(FFeedFrame.get(), Stride, inside);
        return FFeedFrame.get();
      });
  FTimer->start();
  Start(TRect{});
}

void TRecorder::StartCast(TFuncOfRect Rect) {
  if (!FFilm) Claim(Output);
  // A Wayland desktop places the relay window where it likes, on the screen: it would
  // show in the film.
  FVirtual->hide();
  FCast = std::make_unique<pictaro::platform::ScreenCast>(
      pictaro::platform::ScreenCast::Options{Mouse, CastToken.toStdString()});
  CastToken = QString::fromStdString(FCast->RestoreToken());
  FStream = std::make_unique<pictaro::platform::PipeWireStream>(FCast->TakeRemote(), FCast->Node());
  if (!FStream->WaitFirstFrame(kFirstFrameMilliseconds))
    throw std::runtime_error("The desktop's screen cast sent no picture of the screen");
  // The monitor at the size its frames have, where the desktop says it lies.
  const pictaro::platform::PipeWireStream::Frame first = FStream->Take();
  const int originX = FCast->Place().x;
  const int originY = FCast->Place().y;
  const TRect monitor{originX, originY, originX + first.width, originY + first.height};
  FRect = Rect ? std::move(Rect) : TFuncOfRect([monitor] { return monitor; });
  FCurrentRect = FRect();
  const int width = std::max(2, EvenSize(FCurrentRect.Width()));
  const int height = std::max(2, EvenSize(FCurrentRect.Height()));
  FFeedFrame = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) * 4 *
                                                static_cast<std::size_t>(height));
  // Taken at every frame time, whether the compositor sent a new frame or not: a still
  // screen keeps the film going at its rate.
  FFeed = std::make_unique<TFrameFeed>(
      width, height,
      [this, width, height, originX, originY](std::size_t& Stride) -> const std::uint8_t* {
        TRect rect;
        {
          std::lock_guard lock(FRectLock);
          rect = FCurrentRect;
        }
        return CastRegion(FStream->Take(), originX, originY, rect, width, height, FFeedFrame.get(),
                          Stride);
      });
  FTimer->start();
  Start(TRect{});
  QElapsedTimer waited;
  waited.start();
  while (FPhase == phRecording && FCMD && FCMD->IsRunning() && FFeed->FramesSent() == 0 &&
         waited.elapsed() < kFirstFrameMilliseconds)
    FCMD->WaitForEnd(10);
}

void TRecorder::CastTick() {
  // The desktop stopped sharing (its "stop" button), or the stream failed: the film ends
  // there, as at a stop. A failure is told once: the stop is asked once.
  if (FStream->Ended()) {
    if (FStopAsked) return;
    if (const std::string error = FStream->Error(); !error.empty())
      pictaro::ShowError(CastFailedText(QString::fromStdString(error)));
    Stop();
    return;
  }
  const TRect rect = FRect();
  std::lock_guard lock(FRectLock);
  FCurrentRect = rect;
}

void TRecorder::EndCast() {
  FStream.reset();
  FCast.reset();
}

void TRecorder::Execute(const QStringList& Arguments) {
  FCMD = std::make_unique<TChildProcess>();
  FCMD->OnNewLine = [this](const QString& Line, int Type) { CMDNewLine(Line, Type); };
  FCMD->OnTerminated = [this] { CMDTerminated(); };
  if (FFeed) FCMD->PassDescriptor(FFeed->ReaderFd());
  FCMD->PassDescriptor(FFilm.get());
  FCMD->Execute(FFMpeg, Arguments);
  if (FFeed) {
    FFeed->CloseReader();
    if (FCMD->IsRunning()) FFeed->Begin();
  }
}

void TRecorder::Stop() {
  if (FPhase != phRecording) return;
  FStopAsked = true;
  if (!FFeed || FQuitPending || FFeed->Finished()) {
    // Asked again while finishing: ffmpeg is asked again too.
    FQuitPending = false;
    SendQuit();
    FTimer->stop();
    return;
  }
  // A region's frames that still wait go out first; the end of them lets ffmpeg finish
  // a film without sound by itself, and the "q" then ends one with sound.
  FFeed->Finish();
  FQuitPending = true;
  QuitWhenFed();
}

void TRecorder::QuitWhenFed() {
  if (!FQuitPending || !FFeed->Finished()) return;
  FQuitPending = false;
  FTimer->stop();
  SendQuit();
}

void TRecorder::SendQuit() {
  if (!FCMD || !FCMD->IsRunning()) return;
  FCMD->SendLine(QStringLiteral("q"), false);
  if (!FStopClock.isValid()) FStopClock.start();
  FStopTimer->start();
}

void TRecorder::CheckStop() {
  if (FPhase != phRecording || !FCMD || !FCMD->IsRunning() || !FStopClock.isValid()) return;
  // ffmpeg that does not read its input, or hangs on a device, ignores the "q": SIGTERM
  // still lets it close the file; SIGKILL leaves the fragments written so far.
  const qint64 waited = FStopClock.elapsed();
  if (waited >= StopGraceMs && !FTerminated) {
    FTerminated = true;
    FEnd.Forced = true;
    FCMD->Terminate();
  }
  if (waited >= qint64{StopGraceMs} + KillGraceMs) FCMD->Kill();
}

bool TRecorder::WaitForEnd(int Milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (FIsRunning && clock.elapsed() < Milliseconds) {
    if (FPhase == phRecording && FCMD) {
      FCMD->WaitForEnd(20);
      if (FQuitPending) QuitWhenFed();
      CheckStop();
    } else if (FAfter) {
      FAfter->WaitForEnd(20);
    } else {
      break;
    }
  }
  return !FIsRunning;
}

void TRecorder::CMDNewLine(const QString& NewLine, int) {
  FRecTime = ParseRecTime(NewLine, FRecTime);
  if (Logging) WriteLog(NewLine);
}

void TRecorder::CMDTerminated() {
  FTimer->stop();
  FStopTimer->stop();
  FQuitPending = false;
  if (FFeed) FFeed->End();
  EndCast();
  FEnd.Started = FCMD->Started();
  FEnd.ExitCode = FCMD->ExitCode();
  FEnd.ExitSignal = FCMD->ExitSignal();
  FEnd.Finished = FStopAsked && !FEnd.Forced && FEnd.ExitCode == 0;
  Repair();
}

QString TRecorder::FilmOfCopy(const QString& Name) {
  // ".P-001.mp4.part." and six characters, as Repair names it; without them as older
  // versions named it.
  static const QRegularExpression copy(
      QStringLiteral("^\\.(.+\\.mp4)\\.part(\\.[A-Za-z0-9]{6})?$"));
  const QRegularExpressionMatch match = copy.match(Name);
  return match.hasMatch() ? match.captured(1) : QString();
}

bool TRecorder::HasIndex(int Fd) {
  struct stat st {};
  if (::fstat(Fd, &st) != 0) return false;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t at = 0;
  // Each top-level box: its size (32 bits, or 1 and then 64 bits; 0 up to the end of the
  // file) and its type.
  for (int box = 0; box < 10'000 && at + 8 <= size; ++box) {
    unsigned char head[16];
    if (::pread(Fd, head, 8, static_cast<off_t>(at)) != 8) return false;
    std::uint64_t length = 0;
    for (int i = 0; i < 4; ++i) length = length << 8 | head[i];
    if (std::memcmp(head + 4, "moov", 4) == 0) return true;
    if (length == 1) {
      if (::pread(Fd, head + 8, 8, static_cast<off_t>(at + 8)) != 8) return false;
      length = 0;
      for (int i = 8; i < 16; ++i) length = length << 8 | head[i];
    } else if (length == 0) {
      return false;
    }
    if (length < 8) return false;
    at += length;
  }
  return false;
}

void TRecorder::Repair() {
  if (FilmSize() <= 0) {
    DropEmptyFilm();
    FPhase = phDone;
    FIsRunning = false;
    return;
  }
  // Beside the film, hidden, under a name no other file had, so that the copy replaces
  // the film in one step.
  const QFileInfo film(QFileInfo(Output).absoluteFilePath());
  pictaro::platform::AtomicFile::Options options;
  options.TempPrefix =
      localPath(film.dir().filePath(QLatin1Char('.') + film.fileName() + QStringLiteral(".part.")));
  try {
    FCopy = std::make_unique<pictaro::platform::AtomicFile>(localPath(film.filePath()), options);
  } catch (const std::system_error&) {
    // No room for a copy: what plays is read instead.
    FPhase = phProbe;
    RunAfter(ProbeArguments(kFirstPassed), {FFilm.get()});
    return;
  }
  FPhase = phRemux;
  RunAfter(RemuxArguments(kFirstPassed, kFirstPassed + 1), {FFilm.get(), FCopy->descriptor()});
}

void TRecorder::RunAfter(const QStringList& Arguments, std::initializer_list<int> Passed) {
  // The run that ended is still in its own end handler: it goes with the next one.
  FAfterBefore = std::move(FAfter);
  FAfterTime.clear();
  FAfter = std::make_unique<TChildProcess>();
  FAfter->OnNewLine = [this](const QString& Line, int Type) {
    FAfterTime = ParseRecTime(Line, FAfterTime);
    if (Logging && Type == 0) WriteLog(Line);
  };
  FAfter->OnTerminated = [this] { RepairTerminated(); };
  for (const int fd : Passed) FAfter->PassDescriptor(fd);
  FAfter->Execute(FFMpeg, Arguments);
}

void TRecorder::RepairTerminated() {
  const double seconds = RecSeconds(FAfterTime);
  if (FPhase == phRemux) {
    bool copied = false;
    // The copy takes the place of the film alone: a file that took the film's name
    // meanwhile stays, and so does the film wherever it went.
    if (FAfter->ExitCode() == 0 && seconds > 0 && FilmNamed()) {
      try {
        FCopy->commit();
        copied = true;
      } catch (const std::system_error&) {
        // Not closed or not moved into place: the film stays as ffmpeg wrote it.
      }
    }
    FCopy.reset();
    if (copied) {
      FEnd.Seconds = seconds;
      FPhase = phDone;
      FIsRunning = false;
      return;
    }
    // No room for a copy, or nothing in the film that plays: what plays is read instead.
    FPhase = phProbe;
    RunAfter(ProbeArguments(kFirstPassed), {FFilm.get()});
    return;
  }
  FEnd.Seconds = seconds > 0 ? seconds : -1;
  FPhase = phDone;
  FIsRunning = false;
}

void TRecorder::TimerTimer() {
  if (FQuitPending) {
    QuitWhenFed();
    return;
  }
  if (FStream && FFeed) {
    CastTick();
    return;
  }
  if (!FCapture || !FRect || !FFeed) return;
  // Asked anew on every tick: moving the frame moves the recorded area.
  const TRect rect = FRect();
  std::lock_guard lock(FRectLock);
  FCurrentRect = rect;
}

void TRecorder::WriteLog(const QString& Line) {
  const QString path = LogFile.isEmpty() ? LogPath() : LogFile;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Append) &&
      file.write(Line.toUtf8() + '\n') >= 0 && file.flush())
    return;
  // Told once per recording; the recording goes on without its log.
  if (FLogFailed) return;
  FLogFailed = true;
  pictaro::ShowError(TranslateText(QStringLiteral("녹화 로그를 쓸 수 없습니다: %1 (%2)"))
                         .arg(path, file.errorString()));
}
