#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "FakeDesktop.h"
#include "capture/Capture.h"
#include "lib/UserAction.h"
#include "recording/ChildProcess.h"
#include "recording/FfmpegCommand.h"
#include "recording/FrameFeed.h"
#include "recording/Recorder.h"

namespace {

// The film goes to the descriptor the recorder created it at: the monitor's at 3, a
// region's at 4, after its frames.
const QString kTail =
    "-c:v libx264 -preset ultrafast -r 30 -tune zerolatency -crf 25 -pix_fmt yuv420p "
    "-vf scale=trunc(iw/2)*2:trunc(ih/2)*2 -movflags +empty_moov+default_base_moof "
    "-frag_duration 1000000 -flush_packets 1 -f mp4 -y /dev/fd/";

TRecordCommand monitor(TRect Monitor, bool Mouse, const QString& Driver) {
  TRecordCommand c;
  c.Monitor = Monitor;
  c.Display = QStringLiteral(":0");
  c.Mouse = Mouse;
  c.Driver = Driver;
  c.FilmOutput = 3;
  return c;
}

TRecordCommand region(int Width, int Height, bool Mouse, const QString& Driver) {
  TRecordCommand c;
  c.Region = true;
  c.FrameWidth = Width;
  c.FrameHeight = Height;
  c.Mouse = Mouse;
  c.Driver = Driver;
  c.FilmOutput = 4;
  return c;
}

// Writes Script as an executable "ffmpeg" in Dir and gives its path.
QString ffmpegScript(const QTemporaryDir& Dir, const char* Script) {
  const QString path = Dir.filePath(QStringLiteral("ffmpeg"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(Script);
  file.close();
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

// A stand-in for ffmpeg: prints progress lines ended by CR alone, as ffmpeg does, then
// waits for one byte on its input and ends.
QString fakeFFmpeg(const QTemporaryDir& Dir) {
  return ffmpegScript(Dir,
                      "#!/bin/sh\n"
                      "printf 'Press [q] to stop\\r\\n'\n"
                      "printf 'frame=1 time=00:00:01.00 bitrate=1\\r'\n"
                      "printf 'frame=2 time=00:01:02.35 bitrate=1\\r'\n"
                      "key=$(head -c 1)\n"
                      "printf 'got %s\\n' \"$key\"\n");
}

// A stand-in for ffmpeg that keeps what it was given: its arguments, one a line, in
// "args", and a region's frames in "frames"; it ends on "q" once the frames have ended.
QString keepingFFmpeg(const QTemporaryDir& Dir) {
  return ffmpegScript(Dir,
                      "#!/bin/sh\n"
                      "here=$(dirname \"$0\")\n"
                      "case \"$*\" in *rawvideo*) cat /dev/fd/3 > \"$here/frames\" & ;; esac\n"
                      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$here/args.part\"\n"
                      "mv \"$here/args.part\" \"$here/args\"\n"
                      "key=$(head -c 1)\n"
                      "wait\n");
}

QByteArray waitForFile(const QString& Path, qint64 Size) {
  QFile file(Path);
  for (int i = 0; i < 500 && file.size() < Size; ++i)
    QCoreApplication::processEvents(), usleep(10000);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(RecordArguments, KeepTheOrderWithEachInputsOptionsBeforeIt) {
  struct Case {
    const char* name;
    TRecordCommand command;
    QString expected;
  };
  const Case cases[] = {
      {"monitor, pointer, no sound", monitor({0, 0, 1920, 1080}, true, {}),
       "-rtbufsize 150M -f x11grab -grab_x 0 -grab_y 0 -video_size 1920x1080 -framerate 30 -i "
       ":0 " +
           kTail + "3"},
      {"monitor, no pointer", monitor({0, 0, 1920, 1080}, false, {}),
       "-rtbufsize 150M -f x11grab -grab_x 0 -grab_y 0 -video_size 1920x1080 -draw_mouse 0 "
       "-framerate 30 -i :0 " +
           kTail + "3"},
      {"monitor, sound", monitor({1920, 0, 3200, 1024}, true, QStringLiteral("vsink.monitor")),
       "-rtbufsize 150M -f pulse -i vsink.monitor -f x11grab -grab_x 1920 -grab_y 0 "
       "-video_size 1280x1024 -framerate 30 -i :0 -c:a aac -ac 2 -b:a 128k " +
           kTail + "3"},
      {"monitor left of and above the origin", monitor({-1920, -1080, 0, 0}, true, {}),
       "-rtbufsize 150M -f x11grab -grab_x -1920 -grab_y -1080 -video_size 1920x1080 "
       "-framerate 30 -i :0 " +
           kTail + "3"},
      // The pointer setting does not change a region's line: the frames carry it.
      {"region, no sound", region(100, 76, true, {}),
       "-rtbufsize 150M -f rawvideo -pixel_format bgr24 -video_size 100x76 -framerate 30 -i "
       "/dev/fd/3 " +
           kTail + "4"},
      {"region, sound", region(480, 360, false, QStringLiteral("alsa_input.pci")),
       "-rtbufsize 150M -f pulse -i alsa_input.pci -f rawvideo -pixel_format bgr24 -video_size "
       "480x360 -framerate 30 -i /dev/fd/3 -c:a aac -ac 2 -b:a 128k " +
           kTail + "4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordArguments(c.command).join(QLatin1Char(' ')), c.expected) << c.name;
  }
}

TEST(ParseSources, TakesTheDefaultSourceElseTheFirst) {
  const std::pair<const char*, const char*> cases[] = {
      {"Auto-detected sources for pulse:\n  a.monitor [Monitor of A] (none)\n"
       "* mic [Microphone] (none)\n",
       "mic"},
      {"Auto-detected sources for pulse:\n  a.monitor [Monitor of A] (none)\n"
       "  mic [Microphone] (none)\n",
       "a.monitor"},
      {"Auto-detected sources for pulse:\nCannot list sources: Generic error\n", ""},
      {"ffmpeg: command not found\n", ""},
      {"", ""},
  };
  for (const auto& [listing, expected] : cases)
    EXPECT_EQ(ParseSources(QString::fromUtf8(listing)), QString::fromUtf8(expected)) << listing;
}

TEST(ParseRecTime, TakesWhatFollowsTimeUpToABlank) {
  const QString before = QStringLiteral("00:00:01.00");
  const std::pair<const char*, const char*> cases[] = {
      {"frame=  151 fps= 30 q=15.0 size= 256kB time=00:00:05.03 bitrate= 416.6kbits/s",
       "00:00:05.03"},
      {"frame= 1 TIME=N/A bitrate=N/A", "N/A"},
      {"Press [q] to stop, [?] for help", "00:00:01.00"},
      {"size=0kB time=00:00:05.03", "00:00:01.00"},  // no blank after it
  };
  for (const auto& [line, expected] : cases)
    EXPECT_EQ(ParseRecTime(QString::fromUtf8(line), before), QString::fromUtf8(expected)) << line;
}

TEST(EvenSize, HalvesGoToTheEvenNeighbour) {
  const std::pair<int, int> cases[] = {{101, 100}, {75, 76}, {5, 4}, {7, 8}, {2, 2}, {480, 480}};
  for (const auto& [size, expected] : cases) EXPECT_EQ(EvenSize(size), expected) << size;
}

TEST(LineSplitter, CutsAtCrOrLfAndTellsPartialLinesAgainComplete) {
  std::vector<std::pair<QString, int>> lines;
  TLineSplitter splitter([&](const QString& Line, int Type) { lines.emplace_back(Line, Type); });
  splitter.Feed("one\r\ntwo\rthree\nfo");
  splitter.Feed("ur\r");
  splitter.Feed("\nfive\n\nsix");
  splitter.Finish();
  const std::vector<std::pair<QString, int>> expected = {
      {"one", 0},  {"two", 0}, {"three", 0}, {"fo", 1},  // the read ended inside "four"
      {"four", 0},                                       // its CR LF, split by a read, ends it once
      {"five", 0}, {"", 0},    {"six", 1},   {"six", 0},
  };
  EXPECT_EQ(lines, expected);
}

TEST(ChildProcess, DeliversLinesLiveStopsOnQAndSurvivesWritesAfterTheEnd) {
  QTemporaryDir dir;
  TChildProcess command;
  QStringList complete;
  bool ended = false;
  command.OnNewLine = [&](const QString& Line, int Type) {
    if (Type == 0) complete << Line;
  };
  command.OnTerminated = [&] { ended = true; };
  command.Execute(fakeFFmpeg(dir), {});
  EXPECT_TRUE(command.IsRunning());
  // The progress lines arrive while the program still runs, each ended by its CR alone.
  for (int i = 0; i < 200 && complete.size() < 3; ++i)
    QCoreApplication::processEvents(), usleep(10000);
  EXPECT_EQ(complete, (QStringList{"Press [q] to stop", "frame=1 time=00:00:01.00 bitrate=1",
                                   "frame=2 time=00:01:02.35 bitrate=1"}));
  EXPECT_FALSE(ended);

  command.SendLine(QStringLiteral("q"), false);
  EXPECT_TRUE(command.WaitForEnd(5000));
  EXPECT_TRUE(ended);
  EXPECT_EQ(complete.last(), QStringLiteral("got q"));
  command.SendLine(QStringLiteral("q"), true);  // the program has ended: nothing happens
  EXPECT_FALSE(command.IsRunning());
}

TEST(ChildProcess, AProgramThatCannotStartIsReportedAndEnds) {
  QStringList reasons;
  pictaro::SetErrorSink([&](const QString& Reason) { reasons << Reason; });
  TChildProcess command;
  bool ended = false;
  command.OnTerminated = [&] { ended = true; };
  command.Execute(QStringLiteral("/nonexistent/ffmpeg"),
                  {QStringLiteral("-i"), QStringLiteral("a b")});
  command.WaitForEnd(3000);
  pictaro::SetErrorSink(nullptr);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(command.IsRunning());
  ASSERT_EQ(reasons.size(), 1);
  EXPECT_TRUE(reasons[0].contains(QStringLiteral("/nonexistent/ffmpeg -i \"a b\"")))
      << reasons[0].toStdString();
}

TEST(Recorder, FollowsTheTimeLogsEveryLineAndStopsOnQ) {
  QTemporaryDir dir;
  TRecorder recorder;
  recorder.FFMpeg = fakeFFmpeg(dir);
  recorder.Logging = true;
  recorder.LogFile = dir.filePath(QStringLiteral("state/pictaro/ffmpeg.log"));
  recorder.Output = dir.filePath(QStringLiteral("P-001.mp4"));
  recorder.Start(TRect{0, 0, 640, 480});
  EXPECT_TRUE(recorder.IsRunning());
  for (int i = 0; i < 200 && recorder.RecTime() != "00:01:02.35"; ++i)
    QCoreApplication::processEvents(), usleep(10000);
  EXPECT_EQ(recorder.RecTime(), QStringLiteral("00:01:02.35"));
  recorder.Stop();
  EXPECT_TRUE(recorder.WaitForEnd(5000));
  recorder.Stop();  // after the end: nothing is sent, nothing breaks

  QFile log(recorder.LogFile);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
  EXPECT_TRUE(lines.contains(QStringLiteral("frame=2 time=00:01:02.35 bitrate=1")));
  EXPECT_TRUE(lines.contains(QStringLiteral("got q")));
}

TEST(Recorder, ALogThatCannotBeWrittenIsToldOnceAndTheRecordingGoesOn) {
  QTemporaryDir dir;
  QStringList reasons;
  pictaro::SetErrorSink([&](const QString& Reason) { reasons << Reason; });
  {
    TRecorder recorder;
    recorder.FFMpeg = fakeFFmpeg(dir);
    recorder.Logging = true;
    // A file where the log's folder should be.
    QFile(dir.filePath(QStringLiteral("blocked"))).open(QIODevice::WriteOnly);
    recorder.LogFile = dir.filePath(QStringLiteral("blocked/ffmpeg.log"));
    recorder.Output = dir.filePath(QStringLiteral("P-001.mp4"));
    recorder.Start(TRect{0, 0, 640, 480});
    for (int i = 0; i < 200 && recorder.RecTime() != "00:01:02.35"; ++i)
      QCoreApplication::processEvents(), usleep(10000);
    EXPECT_TRUE(recorder.IsRunning());
    recorder.Stop();
    EXPECT_TRUE(recorder.WaitForEnd(5000));
  }
  pictaro::SetErrorSink(nullptr);
  EXPECT_EQ(reasons.size(), 1);
}

// The monitor recording, started as the main window starts it: the grabber picks the
// monitor under the pointer, and ffmpeg is told to grab exactly that one.
TEST(Recorder, RecordsTheMonitorUnderThePointer) {
  QTemporaryDir dir;
  auto desktop = std::make_unique<FakeDesktop>();
  desktop->Root = {0, 0, 3200, 1080};
  desktop->Monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  desktop->Pointer = {{2000, 1000}};
  TCapture capture(std::move(desktop));
  TRecorder recorder;
  recorder.FFMpeg = keepingFFmpeg(dir);
  recorder.Output = dir.filePath(QStringLiteral("P-001.mp4"));
  recorder.Start(capture.HandleRect(0));
  const QString args = QString::fromUtf8(waitForFile(dir.filePath(QStringLiteral("args")), 1));
  recorder.Stop();
  EXPECT_TRUE(recorder.WaitForEnd(5000));
  EXPECT_TRUE(args.contains(QStringLiteral("-grab_x\n1920\n-grab_y\n0\n-video_size\n1280x1024\n")))
      << args.toStdString();
}

// A region recording's frames are grabbed on a thread of their own, through a desktop
// of their own: they show the region, black where it runs off the screen, and the
// pointer only when it is wanted.
TEST(Recorder, RegionFramesShowTheRegionAndBlackOffTheScreen) {
  QTemporaryDir dir;
  auto owned = std::make_unique<FakeDesktop>();
  FakeDesktop& desktop = *owned;
  desktop.Root = {0, 0, 100, 80};
  desktop.Cursor.emplace();
  desktop.Cursor->x = 85;
  desktop.Cursor->y = 65;
  desktop.Cursor->width = desktop.Cursor->height = 1;
  desktop.Cursor->argb = {0xFFFFFFFFu};
  TCapture capture(std::move(owned));
  for (const bool mouse : {false, true}) {
    QFile::remove(dir.filePath(QStringLiteral("frames")));
    TRecorder recorder;
    recorder.FFMpeg = keepingFFmpeg(dir);
    recorder.Mouse = mouse;
    recorder.Output = dir.filePath(QStringLiteral("P-001.mp4"));
    recorder.Start(capture, [] { return TRect{80, 60, 120, 90}; });
    constexpr int kWidth = 40, kHeight = 30;
    const QByteArray frames =
        waitForFile(dir.filePath(QStringLiteral("frames")), qint64{kWidth} * kHeight * 3);
    recorder.Stop();
    EXPECT_TRUE(recorder.WaitForEnd(5000));
    ASSERT_GE(frames.size(), kWidth * kHeight * 3) << "mouse " << mouse;
    const auto colour = [&](int X, int Y) {
      const auto* p =
          reinterpret_cast<const std::uint8_t*>(frames.constData()) + (Y * kWidth + X) * 3;
      return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    };
    EXPECT_EQ(colour(0, 0), desktop.Colour(80, 60));
    EXPECT_EQ(colour(19, 19), desktop.Colour(99, 79));
    EXPECT_EQ(colour(20, 0), 0u) << "right of the screen";
    EXPECT_EQ(colour(0, 20), 0u) << "below the screen";
    EXPECT_EQ(colour(5, 5), mouse ? 0xFFFFFFu : desktop.Colour(85, 65)) << "mouse " << mouse;
  }
}

TEST(Recorder, FindsFFmpegBesideTheProgramFirstThenOnThePath) {
  QTemporaryDir onPath, beside, empty;
  const QString pathFFmpeg = fakeFFmpeg(onPath);
  const QByteArray savedPath = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(empty.path() + QLatin1Char(':') + onPath.path()));
  const QString found = TRecorder::FindFFmpeg(beside.path());
  const QString foundBeside = (fakeFFmpeg(beside), TRecorder::FindFFmpeg(beside.path()));
  qputenv("PATH", QFile::encodeName(empty.path()));
  const QString none = TRecorder::FindFFmpeg(empty.path());
  qputenv("PATH", savedPath);
  EXPECT_EQ(found, pathFFmpeg);
  EXPECT_EQ(foundBeside, beside.filePath(QStringLiteral("ffmpeg")));
  EXPECT_EQ(none, QString());
}

// The top-level boxes of an MP4 file, in order.
QStringList mp4Boxes(const QString& Path) {
  QFile file(Path);
  QStringList boxes;
  if (!file.open(QIODevice::ReadOnly)) return boxes;
  while (!file.atEnd()) {
    const QByteArray head = file.read(8);
    if (head.size() < 8) break;
    quint64 size = quint64(quint8(head[0])) << 24 | quint64(quint8(head[1])) << 16 |
                   quint64(quint8(head[2])) << 8 | quint8(head[3]);
    boxes << QString::fromLatin1(head.mid(4, 4));
    if (size == 1) {
      const QByteArray large = file.read(8);
      size = 0;
      for (const char c : large) size = size << 8 | quint8(c);
    } else if (size == 0) {
      break;  // to the end of the file
    }
    if (size < 8 || !file.seek(file.pos() - 8 - (size == 1 ? 8 : 0) + qint64(size))) break;
  }
  return boxes;
}

// The recorder with the real ffmpeg behind a stand-in that records a test picture in
// place of the screen, with every other argument the recorder gave. ffmpeg is stopped by
// the recorder, or killed by the stand-in once the test creates the file "kill".
TEST(Recorder, AFilmPlaysHoweverFFmpegEndsAndANormalStopMakesAnOrdinaryMp4) {
  const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (real.isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QByteArray script = R"(#!/bin/bash
case "$*" in *x11grab*) ;; *) exec FFMPEG "$@";; esac
here=$(dirname "$0"); args=(); skip=0
for a in "$@"; do
  if [ $skip -gt 0 ]; then skip=$((skip - 1)); continue; fi
  case $a in
    -rtbufsize|-grab_x|-grab_y|-video_size|-framerate) skip=1; continue;;
    x11grab) args+=(lavfi); continue;;
    -i) args+=(-i testsrc2=size=320x240:rate=30); skip=1; continue;;
  esac
  args+=("$a")
done
FFMPEG -re "${args[@]}" <&0 &
while [ ! -e "$here/kill" ] && kill -0 $! 2>/dev/null; do sleep 0.05; done
[ -e "$here/kill" ] && kill -9 $!
wait $!
)";
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "ffmpeg killed" : "stopped");
    QTemporaryDir dir;
    TRecorder recorder;
    recorder.FFMpeg = ffmpegScript(
        dir, QByteArray(script).replace("FFMPEG", QFile::encodeName(real)).constData());
    recorder.Output = dir.filePath(QStringLiteral("films/P-001.mp4"));
    QDir(dir.path()).mkdir(QStringLiteral("films"));
    recorder.Start(TRect{0, 0, 320, 240});
    for (int i = 0; i < 1500 && recorder.IsRunning() && RecSeconds(recorder.RecTime()) < 2.5; ++i)
      QCoreApplication::processEvents(), usleep(10000);
    ASSERT_GE(RecSeconds(recorder.RecTime()), 2.5) << "ffmpeg never recorded 2.5 s";
    if (killed)
      QFile(dir.filePath(QStringLiteral("kill"))).open(QIODevice::WriteOnly);
    else
      recorder.Stop();
    EXPECT_TRUE(recorder.WaitForEnd(20000));
    const TRecordEnd& end = recorder.End();
    EXPECT_EQ(end.Finished, !killed);
    EXPECT_EQ(end.ExitCode, killed ? 128 + SIGKILL : 0);
    // The fragments written before the kill play: a second or more of the 2.5.
    EXPECT_GT(end.Seconds, killed ? 0.9 : 2.4);
    // What plays is an ordinary MP4: its index whole in front of the pictures, and no
    // fragments; no copy is left beside it.
    const QStringList boxes = mp4Boxes(recorder.Output);
    EXPECT_FALSE(boxes.contains(QStringLiteral("moof"))) << boxes.join(' ').toStdString();
    ASSERT_TRUE(boxes.contains(QStringLiteral("moov")) && boxes.contains(QStringLiteral("mdat")))
        << boxes.join(' ').toStdString();
    EXPECT_LT(boxes.indexOf(QStringLiteral("moov")), boxes.indexOf(QStringLiteral("mdat")));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("films"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("P-001.mp4")});
  }
}

// What a Pictaro ended during a film's copy leaves: the hidden copy, known by its name, and
// whether it got as far as its index.
TEST(Recorder, AHiddenCopyIsKnownByItsNameAndPlaysOnceItHasItsIndex) {
  const std::pair<const char*, const char*> names[] = {
      {".P-001.mp4.part.Ab3xY9", "P-001.mp4"},
      {".P-20261203-070509-2.mp4.part.zzzzzz", "P-20261203-070509-2.mp4"},
      {".P-001.mp4.part", "P-001.mp4"},  // as older versions named it
      {"P-001.mp4.part", ""},
      {".P-001.mp4.part.Ab3", ""},
      {".P-001.png.Ab3xY9", ""},  // an image's, which its writer removes itself
      {".P-001.mp4", ""},
  };
  for (const auto& [name, film] : names)
    EXPECT_EQ(TRecorder::FilmOfCopy(QString::fromLatin1(name)), QString::fromLatin1(film)) << name;

  const auto box = [](const char* Type, std::uint32_t Size) {
    QByteArray b(8, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(Size >> (24 - 8 * i));
    b.replace(4, 4, Type);
    return b + QByteArray(Size >= 8 ? Size - 8 : 0, 'x');
  };
  QByteArray large = box("mdat", 1);  // its length in 64 bits after the type
  large += QByteArray::fromHex("0000000000000018") + QByteArray(8, 'x');
  const std::pair<QByteArray, bool> files[] = {
      {box("ftyp", 24) + box("moov", 40) + box("mdat", 16), true},
      {box("ftyp", 24) + large + box("moov", 8), true},
      // ffmpeg cut off before the end: the pictures run to the end of the file, no index.
      {box("ftyp", 24) + box("free", 8) + box("mdat", 0) + QByteArray(64, 'x'), false},
      {box("ftyp", 24) + box("mdat", 4096).left(100), false},  // cut off inside the pictures
      {QByteArray(), false},
  };
  QTemporaryDir dir;
  for (const auto& [bytes, indexed] : files) {
    QFile file(dir.filePath(QStringLiteral("copy")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    file.write(bytes);
    file.flush();
    EXPECT_EQ(TRecorder::HasIndex(file.handle()), indexed) << bytes.left(48).toHex().constData();
  }
}

// ffmpeg that takes no notice of the "q" (it hangs on a device) is asked to end with
// SIGTERM, and one that ignores that too is killed: the recording always ends.
TEST(Recorder, AStopFFmpegDoesNotHonourEndsItByTerminateThenKill) {
  QTemporaryDir dir;
  TRecorder recorder;
  recorder.FFMpeg = ffmpegScript(dir,
                                 "#!/bin/sh\n"
                                 "trap 'echo term >> \"$(dirname \"$0\")/signals\"' TERM\n"
                                 "while :; do sleep 0.05; done\n");
  recorder.Output = dir.filePath(QStringLiteral("P-001.mp4"));
  recorder.StopGraceMs = 300;
  recorder.KillGraceMs = 300;
  recorder.Start(TRect{0, 0, 640, 480});
  recorder.Stop();
  EXPECT_TRUE(recorder.WaitForEnd(10000));
  EXPECT_FALSE(recorder.IsRunning());
  EXPECT_TRUE(recorder.End().Forced);
  EXPECT_FALSE(recorder.End().Finished);
  EXPECT_EQ(recorder.End().ExitSignal, SIGKILL);
  QFile received(dir.filePath(QStringLiteral("signals")));
  ASSERT_TRUE(received.open(QIODevice::ReadOnly));
  EXPECT_EQ(received.readAll(), QByteArray("term\n"));
}

namespace {

// The frames a reader takes from a feed of Width x Height frames whose grabs fill every
// pixel with the grab's number (B, G, R its three bytes, the fourth byte set, which the
// pipe leaves out): each frame's number, or -1 for a frame torn or mixed. While Slow is
// set it reads 4 KiB at a time with a pause of a millisecond after each.
std::vector<long> readFrames(int Fd, int Width, int Height,
                             const std::atomic<bool>* Slow = nullptr) {
  const std::size_t bytes = static_cast<std::size_t>(Width) * Height * 3;
  std::vector<std::uint8_t> in(bytes);
  std::vector<long> frames;
  for (;;) {
    std::size_t got = 0;
    while (got < bytes) {
      const bool slow = Slow && Slow->load();
      const ssize_t n = ::read(Fd, in.data() + got,
                               slow ? std::min<std::size_t>(4096, bytes - got) : bytes - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (got == 0) return frames;  // the end of the input
    bool whole = got == bytes;
    for (std::size_t i = 3; whole && i < bytes; i += 3)
      whole = in[i] == in[0] && in[i + 1] == in[1] && in[i + 2] == in[2];
    frames.push_back(whole ? long{in[0]} | long{in[1]} << 8 | long{in[2]} << 16 : -1);
  }
}

// A grab that fills its frame with its own number, the fourth byte of each pixel 0xAA.
TFrameFeed::TGrab numberedGrab(int Width, int Height, std::vector<std::uint32_t>& Frame,
                               std::uint32_t& Grabs) {
  Frame.resize(static_cast<std::size_t>(Width) * Height);
  return [&Frame, &Grabs, Width](std::size_t& Stride) -> const std::uint8_t* {
    std::fill(Frame.begin(), Frame.end(), 0xAA000000u | Grabs++);
    Stride = static_cast<std::size_t>(Width) * 4;
    return reinterpret_cast<const std::uint8_t*>(Frame.data());
  };
}

}  // namespace

TEST(FrameFeed, SendsWholeFramesInOrderAtThirtyASecondAndFinishesWithTheEnd) {
  // A reader takes the frames as ffmpeg would, a little late to start.
  constexpr int kWidth = 64, kHeight = 48;
  std::vector<std::uint32_t> frame;
  std::uint32_t grabs = 0;
  TFrameFeed feed(kWidth, kHeight, numberedGrab(kWidth, kHeight, frame, grabs));
  std::vector<long> received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    received = readFrames(feed.ReaderFd(), kWidth, kHeight);
  });
  const auto start = std::chrono::steady_clock::now();
  feed.Begin();
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  feed.Finish();
  for (int i = 0; i < 300 && !feed.Finished(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(feed.Finished());
  reader.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  feed.End();

  ASSERT_FALSE(received.empty());
  EXPECT_EQ(std::count(received.begin(), received.end(), -1), 0) << "a frame arrived torn or mixed";
  EXPECT_EQ(received.front(), 0);
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
  // The clock starts when the late reader takes the first frame, and never runs ahead:
  // a busy machine may make frames late (sent again as repeats), never more of them.
  // How even the pace is on a quiet machine is measured by the recording benchmark.
  EXPECT_LE(static_cast<double>(received.size()), 30.0 * seconds + 2) << "in " << seconds << " s";
  EXPECT_GE(received.size(), 5u) << "in " << seconds << " s";
  EXPECT_EQ(feed.FramesSent(), received.size());
}

// The pipe holds the frames' own memory, not a copy: a reader slower than the grabs
// (ffmpeg on a busy machine) must still get every frame as it was grabbed, never one that
// a later grab wrote over while it waited in the pipe; the slots it falls behind on are
// repeats, and the frames it gets keep their order.
TEST(FrameFeed, AFrameWaitingInThePipeIsNeverOverwrittenByALaterGrab) {
  constexpr int kWidth = 320, kHeight = 240;  // 225 KiB a frame: several pipe pages
  std::vector<std::uint32_t> frame;
  std::uint32_t grabs = 0;
  TFrameFeed feed(kWidth, kHeight, numberedGrab(kWidth, kHeight, frame, grabs));
  std::vector<long> received;
  // 4 KiB a millisecond at most, about half the 6.9 MB a second the feed sends, until the
  // end, which it then reads at once.
  std::atomic<bool> slow{true};
  std::thread reader([&] { received = readFrames(feed.ReaderFd(), kWidth, kHeight, &slow); });
  feed.Begin();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  slow = false;
  feed.Finish();
  for (int i = 0; i < 500 && !feed.Finished(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  reader.join();
  feed.End();

  ASSERT_GE(received.size(), 5u);
  EXPECT_EQ(std::count(received.begin(), received.end(), -1), 0)
      << "a frame was overwritten while it waited in the pipe";
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
  EXPECT_GT(feed.FramesRepeated(), 0u) << "the reader never fell behind";
  EXPECT_EQ(feed.FramesSent(), received.size());
}

// Frames go into the pipe as 24 bpp B,G,R: every pixel's fourth byte left out, for any
// number of pixels (the fast path takes sixteen at a time, the rest one by one), and
// nothing written past the last one.
TEST(PackBgr, DropsTheFourthByteOfEveryPixelAndWritesNothingPast) {
  for (const std::size_t pixels : {0u, 1u, 3u, 4u, 5u, 15u, 16u, 17u, 31u, 32u, 33u, 100u}) {
    std::vector<std::uint8_t> bgrx(pixels * 4);
    for (std::size_t i = 0; i < bgrx.size(); ++i) bgrx[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::vector<std::uint8_t> bgr(pixels * 3 + 8, 0xEE);
    PackBgr(bgrx.data(), bgr.data(), pixels);
    std::vector<std::uint8_t> want(pixels * 3 + 8, 0xEE);
    for (std::size_t i = 0; i < pixels; ++i)
      for (std::size_t c = 0; c < 3; ++c) want[i * 3 + c] = bgrx[i * 4 + c];
    EXPECT_EQ(bgr, want) << pixels << " pixels";
  }
}

// A grab slower than a frame time (a busy machine, a large region) is repeated for every
// frame time it took: the film keeps the length of the time recorded, where one frame a
// grab would make it a third as long and the sound would run ahead of the picture.
TEST(FrameFeed, AGrabThatOverrunsItsSlotStandsForEverySlotItTook) {
  constexpr int kWidth = 16, kHeight = 8;
  std::vector<std::uint32_t> frame(kWidth * kHeight, 0x123456);
  TFrameFeed feed(kWidth, kHeight, [&](std::size_t& Stride) -> const std::uint8_t* {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // three frame times
    Stride = kWidth * 4;
    return reinterpret_cast<const std::uint8_t*>(frame.data());
  });
  std::size_t bytes = 0;
  std::thread reader([&] {
    std::vector<char> buffer(1 << 16);
    for (ssize_t n; (n = ::read(feed.ReaderFd(), buffer.data(), buffer.size())) > 0;)
      bytes += static_cast<std::size_t>(n);
  });
  feed.Begin();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the first frame is taken
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  feed.Finish();
  for (int i = 0; i < 500 && !feed.Finished(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  reader.join();
  feed.End();
  const std::size_t frames = bytes / (kWidth * 3 * kHeight);
  EXPECT_EQ(bytes % (kWidth * 3 * kHeight), 0u);
  EXPECT_EQ(feed.FramesSent(), frames);
  // One frame a grab would be ten a second; the slots of 1.5 s are 45 (and a few more
  // for the first frame's wait and the finish).
  EXPECT_GE(static_cast<double>(frames), 30.0 * seconds * 0.75) << "in " << seconds << " s";
  EXPECT_GT(feed.FramesRepeated() * 2, feed.FramesSent());
}
