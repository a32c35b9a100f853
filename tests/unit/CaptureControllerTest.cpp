// The capture controller on its own, without a window: a request in, an image at its
// target out. The selected area's marked-up selection is written as it was drawn.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <memory>

#include "FakeDesktop.h"
#include "PngReader.h"
#include "annotate/Render.h"
#include "app/Controller.h"
#include "capture/Capture.h"
#include "lib/UserAction.h"

namespace {

class CaptureController : public ::testing::Test {
 protected:
  CaptureController() {
    auto fake = std::make_unique<FakeDesktop>();
    fake->Root = {0, 0, 120, 80};
    fake->Monitors = {{0, 0, 120, 80}};
    fake->Pointer = FakeDesktop::ScreenPoint{10, 10};
    desktop = fake.get();
    grabber = std::make_unique<TCapture>(std::move(fake));
    hooks.PlaySound = [this] { ++sounds; };
  }
  TCaptureRequest request(int Area, int Target) const {
    TCaptureRequest r;
    r.Area = Area;
    r.Target = Target;
    r.Folder = folder.path();
    r.Cursor = false;
    r.Sound = TCaptureSound::After;
    return r;
  }
  // Reads the whole file at Path as raw bytes and hands them to readPng, so each test checks what
  // was actually written to disk.
  TPng png(const QString& Path) const {
    std::ifstream in(Path.toStdString(), std::ios::binary);
    return readPng(Bytes{std::istreambuf_iterator<char>(in), {}});
  }
  // Each row holds three bytes per pixel, so pixel X starts at byte X*3. The bytes are packed as
  // 0xRRGGBB so they compare directly with FakeDesktop::Colour: bytes 0x00, 0xFF, 0x00 give
  // 0x00FF00. at() throws if X or Y lies outside the image.
  static std::uint32_t rgbAt(const TPng& Png, int X, int Y) {
    const Bytes& row = Png.Rows.at(static_cast<std::size_t>(Y));
    const std::size_t at = static_cast<std::size_t>(X) * 3;
    return std::uint32_t{row.at(at)} << 16 | row.at(at + 1) << 8 | row.at(at + 2);
  }

  QTemporaryDir folder;
  FakeDesktop* desktop = nullptr;
  std::unique_ptr<TCapture> grabber;
  TControllerHooks hooks;
  int sounds = 0;
};

// Both the overlay's picture and the written selection are checked against the fake screen pixel
// by pixel, except where the mark is drawn.
TEST_F(CaptureController, ASelectionWithMarksIsWrittenAsDrawnOverTheFrozenScreen) {
  const QRect selection(20, 10, 60, 50);
  TMark box;
  box.Kind = TMarkKind::Rectangle;
  box.Style = {0x00FF00, 2};
  box.Points = {{30, 20}, {60, 40}};
  std::shared_ptr<const QImage> shown;
  // Stands in for the overlay: it keeps the picture it was offered, answers with a selection and
  // one mark, and returns true so the capture goes on.
  hooks.Select = [&](TCaptureRequest& Request) {
    shown = Request.Picture;
    Request.Selection = selection;
    Request.Marks = {box};
    return true;
  };
  TCaptureController controller(*grabber, hooks);
  const TCaptureOutcome outcome = controller.Capture(request(aSelect, tPNG));
  ASSERT_EQ(outcome.Kind, TCaptureOutcome::File);
  EXPECT_EQ(sounds, 1);

  // The overlay was shown the whole screen as it was.
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->size(), QSize(120, 80));
  // QImage::pixel carries an alpha byte, so the opaque 0xFF000000 is added to the fake's 0xRRGGBB
  // colour.
  EXPECT_EQ(shown->pixel(70, 33), 0xFF000000 | desktop->Colour(70, 33));

  const TPng file = png(outcome.Text);
  ASSERT_EQ(file.Width, 60u);
  ASSERT_EQ(file.Height, 50u);
  // MarkBounds gives the pixels the rectangle may cover. Those pixels are skipped, and every other
  // pixel must equal the screen at the selection's offset (20, 10).
  const QRegion marked = MarkBounds(box);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) {
      const QPoint at(selection.left() + x, selection.top() + y);
      if (!marked.contains(at)) {
        ASSERT_EQ(rgbAt(file, x, y), desktop->Colour(at.x(), at.y())) << x << "," << y;
      }
    }
  // The mark's points are screen coordinates, so subtracting the selection origin places them in
  // the file. Screen (30, 30) on the left edge becomes file (10, 20), and screen (45, 20) on the
  // top edge becomes (25, 10).
  EXPECT_EQ(rgbAt(file, 30 - 20, 30 - 10), 0x00FF00u) << "the rectangle's left edge";
  EXPECT_EQ(rgbAt(file, 45 - 20, 20 - 10), 0x00FF00u) << "its top edge";
}

// With Select returning false, no file, no sound and no outcome may result.
TEST_F(CaptureController, ACancelledSelectionWritesNothingAndSaysNothing) {
  hooks.Select = [](TCaptureRequest&) { return false; };
  TCaptureController controller(*grabber, hooks);
  EXPECT_EQ(controller.Capture(request(aSelect, tPNG)).Kind, TCaptureOutcome::Nothing);
  EXPECT_EQ(sounds, 0);
  EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(CaptureController, WhereNoWindowCanBePlacedTheRegionIsChosenOnTheFrozenScreen) {
  // The frame's hole where a frame can be shown; on a desktop that places every window
  // itself (Wayland), the frame's stored place says nothing of what the user wants.
  const QRect chosen(5, 6, 30, 20);
  // TRect holds left, top, right and bottom, so this hole is 40 wide and 30 high.
  const TRect hole{50, 40, 90, 70};
  for (const bool places : {true, false}) {
    SCOPED_TRACE(places ? "a desktop that places windows" : "one that does not");
    desktop->PlacesWindows = places;
    int asked = 0;
    hooks.Region = [&] { return std::optional<TRect>(hole); };
    hooks.Select = [&](TCaptureRequest& Request) {
      ++asked;
      Request.Selection = chosen;
      return true;
    };
    TCaptureController controller(*grabber, hooks);
    const TCaptureOutcome outcome = controller.Capture(request(aRegion, tPNG));
    ASSERT_EQ(outcome.Kind, TCaptureOutcome::File);
    // A desktop that places windows takes the hole, and Select is never called. Otherwise Select
    // is asked once and its rectangle decides the size and pixels of the file.
    EXPECT_EQ(asked, places ? 0 : 1);
    const TPng file = png(outcome.Text);
    const QRect want = places ? QRect(hole.Left, hole.Top, hole.Width(), hole.Height()) : chosen;
    ASSERT_EQ(file.Width, static_cast<unsigned>(want.width()));
    ASSERT_EQ(file.Height, static_cast<unsigned>(want.height()));
    for (int y = 0; y < want.height(); ++y)
      for (int x = 0; x < want.width(); ++x)
        ASSERT_EQ(rgbAt(file, x, y), desktop->Colour(want.left() + x, want.top() + y))
            << x << "," << y;
  }
}

// The file name comes from the hook with an upper-case .BMP extension, while the target says GIF.
// The extension decides the format, the "old" file is overwritten, and no second file appears.
TEST_F(CaptureController, AFileTheUserNamedIsReplacedInTheFormatItsNameGives) {
  hooks.Select = [](TCaptureRequest& Request) {
    Request.Selection = QRect(0, 0, 7, 5);
    Request.File = QDir(Request.Folder).filePath(QStringLiteral("named.BMP"));
    return true;
  };
  const QString named = QDir(folder.path()).filePath(QStringLiteral("named.BMP"));
  {
    QFile old(named);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  TCaptureController controller(*grabber, hooks);
  const TCaptureOutcome outcome = controller.Capture(request(aSelect, tGIF));
  EXPECT_EQ(outcome.Kind, TCaptureOutcome::File);
  EXPECT_EQ(outcome.Text, named);
  QFile written(named);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  EXPECT_TRUE(bytes.startsWith("BM")) << "written as a BMP, not as the target's GIF";
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(CaptureController, RequestsReachTheGrabAndFailuresComeBackAsTheUserSeesThem) {
  TCaptureController controller(*grabber, hooks);
  // The screen area with the cursor asked for, or not.
  pictaro::platform::CursorImage dot;
  dot.x = 3;
  dot.y = 4;
  dot.width = dot.height = 1;
  dot.argb = {0xFF0000FF};
  desktop->Cursor = dot;
  // The fixture's request turns the cursor off; this loop sets it each way, so only the flag
  // changes pixel (3, 4).
  for (const bool cursor : {true, false}) {
    TCaptureRequest r = request(aScreen, tPNG);
    r.Cursor = cursor;
    const TCaptureOutcome outcome = controller.Capture(r);
    ASSERT_EQ(outcome.Kind, TCaptureOutcome::File);
    EXPECT_EQ(rgbAt(png(outcome.Text), 3, 4), cursor ? 0x0000FFu : desktop->Colour(3, 4))
        << (cursor ? "with" : "without") << " the cursor";
  }
  // The region without a frame captures nothing.
  EXPECT_EQ(controller.Capture(request(aRegion, tPNG)).Kind, TCaptureOutcome::Nothing);
  // A folder that does not exist: the reason names the file.
  TCaptureRequest missing = request(aScreen, tPNG);
  // A subfolder of the temporary folder that was never created. The save must throw UserError
  // whose text contains that path. Returning normally records a failure, and any other exception
  // fails the test.
  missing.Folder = folder.filePath(QStringLiteral("gone"));
  try {
    controller.Capture(missing);
    ADD_FAILURE() << "a save into a missing folder succeeded";
  } catch (const pictaro::UserError& error) {
    EXPECT_NE(QString::fromStdString(error.what()).indexOf(missing.Folder), -1) << error.what();
  }
}

}  // namespace
