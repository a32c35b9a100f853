// What one press does, without a window, on a desktop that answers with values the test
// sets: what the session does for each kind of press, what it tells the one who asked
// and what it announces, the presses it refuses, and a recording from its start to its
// film.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "FakeDesktop.h"
#include "app/Application.h"
#include "app/Session.h"
#include "capture/Capture.h"
#include "lib/UserAction.h"

namespace {

// A stand-in for ffmpeg: a recording writes a little film and ends when asked to (a byte
// on its input); the copy made of it afterwards ends at once.
constexpr char kFFmpeg[] =
    "#!/bin/sh\n"
    "for last; do :; done\n"
    "case \"$*\" in *libx264*)\n"
    "  printf 'film' > \"$last\"\n"
    "  printf 'frame=1 time=00:00:01.00 bitrate=1\\r'\n"
    "  head -c 1 > /dev/null ;;\n"
    "esac\n";

class CaptureSession : public ::testing::Test {
 protected:
  CaptureSession() {
    qputenv("LANG", "ko_KR.UTF-8");
    QFile ffmpeg(tools.filePath(QStringLiteral("ffmpeg")));
    EXPECT_TRUE(ffmpeg.open(QIODevice::WriteOnly));
    ffmpeg.write(kFFmpeg);
    ffmpeg.close();
    ffmpeg.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);

    auto fake = std::make_unique<FakeDesktop>();
    fake->Root = {0, 0, 64, 48};
    fake->Monitors = {{0, 0, 64, 48}};
    fake->Pointer = FakeDesktop::ScreenPoint{10, 10};
    TSessionHooks hooks;
    hooks.Chosen = [this] {
      TCaptureRequest request;
      request.Folder = folder.path();
      request.Cursor = false;
      return request;
    };
    hooks.ShownColor = [this](bool) { return shownColor; };
    hooks.ColorTaken = [this](const QString& Text, bool) { taken << Text; };
    hooks.ShowRecording = [this](TRecordingShown What, const QString&) { shown.push_back(What); };
    session = std::make_unique<TCaptureSession>(std::make_unique<TCapture>(std::move(fake)),
                                                std::move(hooks));
    QObject::connect(session.get(), &TCaptureSession::CaptureDone, session.get(),
                     [this](const TCaptureOutcome& Outcome) { announced.push_back(Outcome); });
    pictaro::SetErrorSink([this](const QString& Reason) { errors << Reason; });
  }
  ~CaptureSession() override {
    session->FinishRecording();
    session.reset();
    pictaro::SetErrorSink([](const QString& Reason) { ShowError(Reason); });
    qputenv("PATH", path);
    for (QWidget* w : QApplication::topLevelWidgets()) delete qobject_cast<QMessageBox*>(w);
  }

  // One press with its own area and target; what it was told so far.
  std::vector<TCaptureOutcome> press(int Area, int Target) {
    told.clear();
    announced.clear();
    pictaro::RunUserAction([&] {
      session->Press({Area, Target, folder.path()},
                     [this](const TCaptureOutcome& Outcome) { told.push_back(Outcome); });
    });
    return told;
  }
  QStringList files() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }

  QTemporaryDir tools;  // the stand-in ffmpeg, first on the path
  QTemporaryDir folder;
  QByteArray path;
  std::unique_ptr<TCaptureSession> session;
  // The window's side: the colour card's text, the colours taken, the recording shown.
  QString shownColor = QStringLiteral("FF8000");
  QStringList taken;
  std::vector<TRecordingShown> shown;
  QStringList errors;
  // What the last press was told, and what the session announced meanwhile.
  std::vector<TCaptureOutcome> told;
  std::vector<TCaptureOutcome> announced;
};

TEST_F(CaptureSession, EachPressIsToldOnceAndAnnouncedWhenItDidSomething) {
  const struct {
    const char* name;
    int area;
    int target;
    QString colour;  // the colour card's text
    TCaptureOutcome::TKind kind;
    QString text;  // what the asker is told: the start of it
    bool announced;
  } cases[] = {
      {"an image", aScreen, tPNG, {}, TCaptureOutcome::File, folder.path(), true},
      {"a colour", aColor, tPNG, QStringLiteral("FF8000"), TCaptureOutcome::Color,
       QStringLiteral("FF8000"), true},
      {"a colour, also for a film", aColor, tMP4, QStringLiteral("0A1480"), TCaptureOutcome::Color,
       QStringLiteral("0A1480"), true},
      {"no colour under the pointer", aColor, tPNG, QString(), TCaptureOutcome::Failed,
       QStringLiteral("마우스 포인터 아래의 색상을 읽을 수 없습니다."), true},
      {"a web page with no browser",
       aWebPage,
       tPNG,
       {},
       TCaptureOutcome::Failed,
       QStringLiteral("캡쳐한 것이 없습니다."),
       false},
      {"a film of a window",
       aActiveWindow,
       tMP4,
       {},
       TCaptureOutcome::Failed,
       QStringLiteral("지원하지 않는 캡쳐영역입니다."),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shownColor = c.colour;
    const std::vector<TCaptureOutcome> answers = press(c.area, c.target);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].Kind, c.kind);
    EXPECT_TRUE(answers[0].Text.startsWith(c.text)) << answers[0].Text.toStdString();
    ASSERT_EQ(announced.size(), c.announced ? 1u : 0u);
    if (c.announced) {
      EXPECT_EQ(announced[0].Text, answers[0].Text);
    }
    EXPECT_EQ(session->Status(), stIdle);
    EXPECT_FALSE(session->IsRecording());
  }
  EXPECT_EQ(files().size(), 1);
  EXPECT_EQ(taken, (QStringList{QStringLiteral("FF8000"), QStringLiteral("0A1480")}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0A1480"));
}

TEST_F(CaptureSession, AFilmStartsRefusesOtherPressesAndItsStopIsToldTheFilmOnce) {
  const std::vector<TCaptureOutcome> started = press(aScreen, tMP4);
  ASSERT_EQ(started.size(), 1u);
  ASSERT_EQ(started[0].Kind, TCaptureOutcome::RecordingStarted) << started[0].Text.toStdString();
  const QString film = started[0].Text;
  EXPECT_TRUE(session->IsRecording());
  EXPECT_EQ(session->Status(), stRunning);
  EXPECT_EQ(shown, (std::vector{TRecordingShown::Starting, TRecordingShown::Running}));

  // Presses while it runs: an image and a colour are refused; nothing is announced.
  for (const int area : {aScreen, aColor}) {
    SCOPED_TRACE(area);
    const std::vector<TCaptureOutcome> refused = press(area, tPNG);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].Kind, TCaptureOutcome::Failed);
    EXPECT_EQ(refused[0].Text.toStdString(), "다른 캡쳐가 진행 중입니다.");
    EXPECT_TRUE(announced.empty());
  }

  // A press for a film stops it, of the region as well as of the screen; the asker hears
  // once ffmpeg has finished the film.
  EXPECT_TRUE(press(aRegion, tMP4).empty());
  QElapsedTimer waited;
  waited.start();
  while (told.empty() && waited.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].Kind, TCaptureOutcome::File) << told[0].Text.toStdString();
  EXPECT_EQ(told[0].Text.toStdString(), film.toStdString());
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].Kind, TCaptureOutcome::File);
  EXPECT_GT(QFileInfo(film).size(), 0);
  EXPECT_FALSE(session->IsRecording());
  EXPECT_EQ(session->Status(), stIdle);
  EXPECT_EQ(shown.back(), TRecordingShown::Ended);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

  // And the next press works.
  const std::vector<TCaptureOutcome> next = press(aScreen, tPNG);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].Kind, TCaptureOutcome::File);
}

}  // namespace
