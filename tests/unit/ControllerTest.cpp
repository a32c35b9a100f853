// What one press of the capture hotkey decides, on a desktop that answers with values the
// test sets: which area is read, where the image goes, what is refused and what is
// reported, and that the next press works after a failure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FakeDesktop.h"
#include "MainControls.h"
#include "PngReader.h"
#include "TempHome.h"
#include "app/Application.h"
#include "app/Hooks.h"
#include "app/Pictaro.h"
#include "capture/Area.h"
#include "lib/UserAction.h"

namespace {

using pictaro::platform::ScreenBox;

// kGone is not among the windows SetUp gives the desktop, so asking for it stands for a window
// that has disappeared.
constexpr std::uint32_t kActive = 0x1400001;
constexpr std::uint32_t kUnderPointer = 0x1600002;
constexpr std::uint32_t kGone = 0x1800003;
// Two monitors side by side; the pointer is on the right one, over a small window.
constexpr ScreenBox kRightMonitor{48, 0, 48, 64};
// The active window lies wholly on the left monitor, which spans x 0 to 47. The window under the
// pointer spans x 55 to 66 and y 25 to 32, so it holds the pointer at 60,30, which is on the right
// monitor.
constexpr ScreenBox kActiveArea{5, 6, 20, 10};
constexpr ScreenBox kUnderPointerArea{55, 25, 12, 8};

// What a capture shows: its size, and its pixels as 0xRRGGBB rows top-down where the
// format keeps them exactly. JPEG and GIF change colours; only their size is read.
struct TShown {
  // Rgb stays empty for JPEG and GIF, so only Width and Height say anything for those formats.
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Rgb;
};

// Reads the whole file and decodes just enough of it, by suffix, for comparison. file.at throws on
// a short file, so a truncated image fails the test instead of reading past the end. An unknown
// suffix gives a 0x0 result, which firstDifference reports as a size mismatch.
TShown readShown(const QString& Path) {
  std::ifstream in(Path.toStdString(), std::ios::binary);
  const Bytes file{std::istreambuf_iterator<char>(in), {}};
  // Little-endian value of Count bytes, built from the last byte down; for example, bytes
  // 0x30,0x00 at At give 48.
  const auto le = [&](std::size_t At, int Count) {
    std::uint32_t value = 0;
    for (int i = Count - 1; i >= 0; --i) value = value << 8 | file.at(At + i);
    return static_cast<int>(value);
  };
  const auto be16 = [&](std::size_t At) { return file.at(At) << 8 | file.at(At + 1); };
  const QString ext = QFileInfo(Path).suffix();
  TShown shown;
  // Only 8-bit truecolour PNG is accepted. Each row is read as packed R,G,B triplets, and trailing
  // bytes that do not fill a triplet are dropped.
  if (ext == "png") {
    const TPng png = readPng(file);
    if (png.ColourType != 2 || png.Depth != 8) throw std::runtime_error("not 8-bit RGB");
    shown.Width = static_cast<int>(png.Width);
    shown.Height = static_cast<int>(png.Height);
    for (const Bytes& row : png.Rows)
      for (std::size_t x = 0; x + 2 < row.size(); x += 3)
        shown.Rgb.push_back(std::uint32_t{row[x]} << 16 | row[x + 1] << 8 | row[x + 2]);
  } else if (ext == "bmp") {
    // The BMP header fields read here are the bit count at offset 28, the width at 18, the height
    // at 22 and the pixel data offset at 10. Only 32 bits per pixel is accepted, so every row is a
    // multiple of four bytes and needs no padding.
    if (file.at(0) != 'B' || file.at(1) != 'M' || le(28, 2) != 32)
      throw std::runtime_error("not a 32-bit BMP");
    shown.Width = le(18, 4);
    shown.Height = le(22, 4);  // bottom-up
    const std::size_t offset = static_cast<std::size_t>(le(10, 4));
    // File rows are stored bottom-up, so y runs from the last stored row down to 0 to emit rows
    // top-down. For a height of 8 and a width of 12, the first row pushed starts at offset +
    // 7*12*4. Each pixel is stored as B,G,R and a fourth byte, which is why at+2 supplies red.
    for (int y = shown.Height - 1; y >= 0; --y)
      for (int x = 0; x < shown.Width; ++x) {
        const std::size_t at = offset + (static_cast<std::size_t>(y) * shown.Width + x) * 4;
        shown.Rgb.push_back(std::uint32_t{file.at(at + 2)} << 16 | file.at(at + 1) << 8 |
                            file.at(at));
      }
  } else if (ext == "gif") {
    if (file.size() < 10 || std::string(file.begin(), file.begin() + 6) != "GIF89a")
      throw std::runtime_error("not a GIF");
    // The GIF logical screen size sits little-endian right after the six-byte signature.
    shown.Width = le(6, 2);
    shown.Height = le(8, 2);
  } else if (ext == "jpg") {
    // Each segment is 0xFF, a marker byte, and a big-endian length that counts itself, so the next
    // segment starts at at + 2 + length. In a baseline frame header (0xC0), the precision byte
    // comes at at+4, then the height, then the width. If no frame header is found before a byte
    // other than 0xFF, the size stays 0x0.
    if (be16(0) != 0xFFD8) throw std::runtime_error("not a JPEG");
    // The segments up to the frame header: its height, then its width.
    for (std::size_t at = 2; file.at(at) == 0xFF; at += 2 + static_cast<std::size_t>(be16(at + 2)))
      if (file.at(at + 1) == 0xC0) {
        shown.Height = be16(at + 5);
        shown.Width = be16(at + 7);
        break;
      }
  }
  return shown;
}

TShown clipboardShown() {
  // Converting to RGB32 makes pixel() return 0xFFRRGGBB. The mask drops the alpha byte so values
  // match the desktop's colours, in the same top-down order as readShown.
  const QImage image = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  TShown shown{image.width(), image.height(), {}};
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) shown.Rgb.push_back(image.pixel(x, y) & 0xFFFFFF);
  return shown;
}

class Controller : public ::testing::Test {
 protected:
  // LANG is set before the window is built, and the reasons the tests expect are Korean texts. The
  // fake desktop's root covers both 48-wide monitors.
  void SetUp() override {
    qputenv("LANG", "ko_KR.UTF-8");
    auto fake = std::make_unique<FakeDesktop>();
    fake->Root = {0, 0, 96, 64};
    fake->Monitors = {{0, 0, 48, 64}, kRightMonitor};
    fake->Pointer = FakeDesktop::ScreenPoint{60, 30};
    fake->Windows = {{kActive, kActiveArea}, {kUnderPointer, kUnderPointerArea}};
    fake->Active = kActive;
    fake->UnderPointer = kUnderPointer;
    // The raw pointer is taken before the unique_ptr is moved into the window, because after the
    // move fake is empty.
    desktop = fake.get();
    window = std::make_unique<TFrmPictaro>(QStringList{QStringLiteral("pictaro")}, std::move(fake));
    window->SetSaveFolder(folder.path());
    // trigger toggles, so these two lines rely on the starting states the comments name.
    // Sequential names let every press in one test write a new file; the first test checks this by
    // counting files.
    Controls(*window).ChkSound1->trigger();   // no sounds
    Controls(*window).ChkAppend1->trigger();  // sequential names
    // Every CaptureDone during a press lands in reports. Because window is the context object, the
    // connection ends when the window is destroyed.
    QObject::connect(&window->Session(), &TCaptureSession::CaptureDone, window.get(),
                     [this](const TCaptureOutcome& Outcome) { reports.push_back(Outcome); });
    // Reasons are collected instead of shown, so tests can check exactly what was reported.
    // TearDown puts ShowError back.
    pictaro::SetErrorSink([this](const QString& Reason) { errors << Reason; });
  }
  void TearDown() override {
    pictaro::SetErrorSink([](const QString& Reason) { ShowError(Reason); });
    window.reset();
    // qobject_cast yields null for widgets that are not message boxes, and deleting null does
    // nothing. This removes only boxes left over from the test.
    for (QWidget* w : QApplication::topLevelWidgets()) delete qobject_cast<QMessageBox*>(w);
  }

  // Chooses in a list as the user does.
  static void choose(QComboBox* List, int Index) {
    List->setCurrentIndex(Index);
    // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
    // signal is emitted by hand to run the program's handler.
    emit List->activated(Index);
  }
  // Chooses the area and the target where they differ, then presses the hotkey once:
  // what it reported.
  std::vector<TCaptureOutcome> press(int Area, int Target) {
    if (Controls(*window).ChkArea->currentIndex() != Area) choose(Controls(*window).ChkArea, Area);
    if (Controls(*window).ChkSaveTo->currentIndex() != Target)
      choose(Controls(*window).ChkSaveTo, Target);
    // Both lists are cleared first, so the returned vector holds only outcomes reported
    // synchronously during this one press.
    reports.clear();
    errors.clear();
    pictaro::RunUserAction([this] { window->Session().Press(); });
    return reports;
  }
  QStringList files(const QString& Folder) const {
    // Hidden entries are counted too, so a leftover hidden file also breaks the checks on file
    // counts.
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  // The colour card shows what its live preview last read; the user presses after that.
  void waitForCard(const QString& Text) {
    QElapsedTimer waited;
    waited.start();
    // Events are processed in slices of at most 20 ms for up to 5 s. On timeout the loop just
    // returns, and the press's own expectations then fail.
    while (Controls(*window).LblColor->text() != Text && waited.elapsed() < 5000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // The first pixel of Shown that is not what the desktop shows in Box, or "" when all
  // are (or the format keeps no exact pixels).
  std::string firstDifference(const TShown& Shown, const ScreenBox& Box) const {
    // Sizes are compared first. Then index i maps to x = i % width and y = i / width; for example,
    // with width 12, i = 25 is compared with the desktop at Box.x+1, Box.y+2. An empty Rgb, as
    // from JPEG or GIF, checks size alone.
    if (Shown.Width != Box.width || Shown.Height != Box.height)
      return "size " + std::to_string(Shown.Width) + "x" + std::to_string(Shown.Height);
    for (std::size_t i = 0; i < Shown.Rgb.size(); ++i) {
      const int x = static_cast<int>(i) % Box.width, y = static_cast<int>(i) / Box.width;
      if (Shown.Rgb[i] != desktop->Colour(Box.x + x, Box.y + y))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
               QString::number(Shown.Rgb[i], 16).toStdString();
    }
    return {};
  }
  // A message box the program shows with Text.
  static bool boxShows(const QString& Text) {
    // Only a visible box whose text equals Text counts; hidden or other boxes do not.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == Text)
        return true;
    return false;
  }

  // Members are destroyed in reverse order, so the save folder and the temporary home outlive the
  // window. desktop dangles once TearDown resets the window.
  TempHome home;
  QTemporaryDir folder;
  FakeDesktop* desktop = nullptr;  // owned by the window's grabber
  std::unique_ptr<TFrmPictaro> window;
  std::vector<TCaptureOutcome> reports;
  QStringList errors;
};

// Four areas by five targets make 20 presses, of which 16 write files. An active id of 0 means no
// active window, and the capture then falls back to the monitor under the pointer.
TEST_F(Controller, EachAreaGoesToEachImageTargetAsTheDesktopShowsIt) {
  const struct {
    const char* name;
    int area;
    std::uint32_t active;
    ScreenBox shows;
  } areas[] = {
      {"screen: the monitor under the pointer", aScreen, kActive, kRightMonitor},
      {"active window", aActiveWindow, kActive, kActiveArea},
      {"control: the window under the pointer", aControl, kActive, kUnderPointerArea},
      {"active window when none is: the monitor under the pointer", aActiveWindow, 0,
       kRightMonitor},
  };
  const struct {
    int target;
    const char* ext;  // nullptr: the clipboard
  } targets[] = {{tPNG, "png"}, {tJPG, "jpg"}, {tGIF, "gif"}, {tBMP, "bmp"}, {tClipboard, nullptr}};
  int written = 0;
  for (const auto& a : areas)
    for (const auto& t : targets) {
      SCOPED_TRACE(testing::Message() << a.name << " to " << (t.ext ? t.ext : "clipboard"));
      desktop->Active = a.active;
      // The clipboard is cleared before each press, so an image left by an earlier press cannot
      // pass as this one.
      QGuiApplication::clipboard()->clear();
      const std::vector<TCaptureOutcome> done = press(a.area, t.target);
      ASSERT_EQ(done.size(), 1u);
      EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
      TShown shown;
      if (t.ext) {
        ASSERT_EQ(done[0].Kind, TCaptureOutcome::File) << done[0].Text.toStdString();
        const QFileInfo file(done[0].Text);
        EXPECT_EQ(file.absolutePath(), QDir(folder.path()).absolutePath());
        EXPECT_EQ(file.suffix(), t.ext);
        ++written;
        shown = readShown(done[0].Text);
      } else {
        EXPECT_EQ(done[0].Kind, TCaptureOutcome::Clipboard);
        shown = clipboardShown();
      }
      EXPECT_EQ(firstDifference(shown, a.shows), "");
      EXPECT_TRUE(window->Session().Status() == stIdle) << "the controller stayed busy";
    }
  EXPECT_EQ(files(folder.path()).size(), written) << "files besides the captures were left";
}

TEST_F(Controller, RegionTakesTheHoleOfTheFrameWhereTheDesktopShowsIt) {
  // OnExit unregisters the frame even when an ASSERT returns early from the test, before frame is
  // destroyed.
  TFrmArea frame(AreaHooksOf(*window));
  window->SetTools({&frame});
  const pictaro::OnExit forget([this] { window->SetTools({}); });
  choose(Controls(*window).ChkArea, aRegion);  // shows the frame
  ASSERT_TRUE(frame.isVisible());
  // Where the desktop has the frame's window: its hole lies within, clear of the head.
  const ScreenBox placed{8, 2, 80, 60};
  // The fake desktop now reports the frame's window at placed. The hole must lie within it and
  // strictly below its top edge.
  desktop->Windows[static_cast<std::uint32_t>(frame.winId())] = placed;
  const TRect hole = frame.GetRect();
  ASSERT_FALSE(hole.Empty());
  ASSERT_TRUE(hole.Left >= placed.x && hole.Top > placed.y &&
              hole.Right <= placed.x + placed.width && hole.Bottom <= placed.y + placed.height)
      << hole.Left << "," << hole.Top << " " << hole.Width() << "x" << hole.Height();

  const std::vector<TCaptureOutcome> done = press(aRegion, tPNG);
  ASSERT_EQ(done.size(), 1u);
  ASSERT_EQ(done[0].Kind, TCaptureOutcome::File) << done[0].Text.toStdString();
  EXPECT_EQ(
      firstDifference(readShown(done[0].Text), {hole.Left, hole.Top, hole.Width(), hole.Height()}),
      "");
  window->SetTools({});
}

TEST_F(Controller, TheCursorIsDrawnInWhileItsMenuItemIsChecked) {
  pictaro::platform::CursorImage arrow;
  arrow.x = 60;
  arrow.y = 30;
  arrow.width = arrow.height = 2;
  arrow.argb.assign(4, 0xFFFF0000);
  desktop->Cursor = arrow;
  // The index of pixel 60,30 in the captured right monitor is (30-0)*48 + (60-48) = 1452.
  const int at = (30 - kRightMonitor.y) * kRightMonitor.width + 60 - kRightMonitor.x;
  for (const bool drawn : {true, false}) {
    // The first round expects the menu item to start checked. The trigger at the end of the round
    // unchecks it, so the second round expects the desktop's own colour.
    ASSERT_EQ(Controls(*window).ChkMouse->isChecked(), drawn);
    const std::vector<TCaptureOutcome> done = press(aScreen, tPNG);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(readShown(done[0].Text).Rgb.at(static_cast<std::size_t>(at)),
              drawn ? 0xFF0000u : desktop->Colour(60, 30))
        << (drawn ? "cursor missing" : "cursor drawn though turned off");
    Controls(*window).ChkMouse->trigger();
  }
}

TEST_F(Controller, ColourTakesThePixelUnderThePointerWhateverTheTarget) {
  const struct {
    int target;
    FakeDesktop::ScreenPoint pointer;
    const char* colour;
  } cases[] = {
      {tPNG, {60, 30}, "3C1E80"}, {tMP4, {10, 20}, "0A1480"}, {tClipboard, {1, 2}, "010280"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    // The colour is checked for a file target, a recording target and the clipboard. In every case
    // it lands on the clipboard, no file is written and nothing records.
    desktop->Pointer = c.pointer;
    choose(Controls(*window).ChkArea, aColor);
    // The press comes only after the card shows the expected colour, as a user would press.
    waitForCard(QLatin1String(c.colour));
    const std::vector<TCaptureOutcome> done = press(aColor, c.target);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].Kind, TCaptureOutcome::Color);
    EXPECT_EQ(done[0].Text, c.colour);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.colour);
    EXPECT_FALSE(window->Session().IsRecording());
  }
  EXPECT_EQ(files(folder.path()), QStringList());
}

TEST_F(Controller, RecordingAWindowControlOrWebPageIsRefusedAndNothingStarts) {
  // The refusal shows a box even though errors go to the sink, and the same reason is reported.
  // The boxes are deleted each round, so boxShows cannot find the previous round's box.
  const QString reason = QStringLiteral("지원하지 않는 캡쳐영역입니다.");
  for (const int area : {aActiveWindow, aControl, aWebPage}) {
    SCOPED_TRACE(area);
    const std::vector<TCaptureOutcome> done = press(area, tMP4);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].Kind, TCaptureOutcome::Failed);
    EXPECT_EQ(done[0].Text, reason);
    EXPECT_TRUE(boxShows(reason));
    EXPECT_FALSE(window->Session().IsRecording());
    EXPECT_TRUE(window->Session().Status() == stIdle) << "the controller stayed busy";
    for (QWidget* w : QApplication::topLevelWidgets()) delete qobject_cast<QMessageBox*>(w);
  }
  EXPECT_EQ(files(folder.path()), QStringList());
}

TEST_F(Controller, APressWhileBusyIsIgnoredAndTheNextOneWorks) {
  // Presses that arrive while the capture reads the screen (as they do during an upload's
  // wait, whose events are handled meanwhile): the hotkey's, and a recording asked for by
  // the capture command.
  const auto colour = desktop->Colour;
  bool pressedDuring = false;
  // The first pixel read fires two nested presses. pressedDuring makes sure they fire only once,
  // although Colour is called for every pixel. The copied original function keeps the colours
  // unchanged and is put back afterwards.
  desktop->Colour = [&](int X, int Y) {
    if (!pressedDuring) {
      pressedDuring = true;
      pictaro::RunUserAction([this] { window->Session().Press(); });
      pictaro::RunUserAction([this] { window->Session().Press({aScreen, tMP4, folder.path()}); });
    }
    return colour(X, Y);
  };
  // Exactly one report and one file mean both nested presses were ignored, including the
  // recording.
  EXPECT_EQ(press(aScreen, tPNG).size(), 1u) << "a press during the capture reported";
  EXPECT_TRUE(pressedDuring);
  EXPECT_FALSE(window->Session().IsRecording());
  EXPECT_EQ(files(folder.path()).size(), 1);
  desktop->Colour = colour;

  const std::vector<TCaptureOutcome> next = press(aScreen, tPNG);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].Kind, TCaptureOutcome::File);
  EXPECT_EQ(files(folder.path()).size(), 2);
}

TEST_F(Controller, AWindowThatVanishedIsReportedOnceAndTheNextPressWorks) {
  const QString reason = QStringLiteral("캡쳐할 창이 더 이상 없습니다.");
  const struct {
    int area;
    // A pointer to member lets one loop vanish either the active window or the window under the
    // pointer.
    std::uint32_t FakeDesktop::*window;
    std::uint32_t present;
  } cases[] = {{aActiveWindow, &FakeDesktop::Active, kActive},
               {aControl, &FakeDesktop::UnderPointer, kUnderPointer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.area);
    desktop->*c.window = kGone;
    const std::vector<TCaptureOutcome> gone = press(c.area, tPNG);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].Kind, TCaptureOutcome::Failed);
    EXPECT_EQ(gone[0].Text, reason);
    // The failure reaches the error sink exactly once.
    EXPECT_EQ(errors, QStringList{reason});
    EXPECT_EQ(files(folder.path()), QStringList());

    desktop->*c.window = c.present;
    const std::vector<TCaptureOutcome> next = press(c.area, tPNG);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].Kind, TCaptureOutcome::File);
    // The file is removed so the next case's check for an empty folder still holds.
    QFile::remove(next[0].Text);
  }
}

TEST_F(Controller, AMissingSaveFolderIsReportedWithItsPathAndTheNextPressWorks) {
  // This subfolder is never created, so the save folder is missing.
  const QString gone = folder.path() + QStringLiteral("/Screenshots");
  window->SetSaveFolder(gone);
  const std::vector<TCaptureOutcome> failed = press(aScreen, tPNG);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].Kind, TCaptureOutcome::Failed);
  // The message holds the folder's path followed by a slash, and the failed press does not create
  // the folder.
  EXPECT_TRUE(failed[0].Text.contains(gone + QLatin1Char('/'))) << failed[0].Text.toStdString();
  EXPECT_TRUE(failed[0].Text.contains(QStringLiteral("폴더가 없습니다.")))
      << failed[0].Text.toStdString();
  EXPECT_EQ(errors, QStringList{failed[0].Text});
  EXPECT_FALSE(QFileInfo::exists(gone));

  QDir().mkpath(gone);
  const std::vector<TCaptureOutcome> next = press(aScreen, tPNG);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].Kind, TCaptureOutcome::File);
  // Once the folder exists, the next press writes its one file there.
  EXPECT_EQ(files(gone).size(), 1);
}

}  // namespace
