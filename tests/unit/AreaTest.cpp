// The region frame: its geometry rules, and the frame and sizes dialog as the user meets
// them (offscreen).
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <climits>
#include <memory>

#include "FakeDesktop.h"
#include "MainControls.h"
#include "TempHome.h"
#include "app/Hooks.h"
#include "app/Pictaro.h"
#include "capture/Area.h"
#include "capture/AreaGeometry.h"
#include "capture/Size.h"
#include "lib/Config.h"

namespace {

// Height of the frame's head in pixels, which every geometry call below takes. The 492 x 397
// window used throughout is a 480 x 360 hole plus 12 for the two 6-pixel side borders, and 25 + 12
// for the head and the top and bottom borders.
constexpr int kHead = 25;

TEST(AreaGeometry, HoleLiesInsideTheBorderBelowTheHead) {
  // TRect holds left, top, right and bottom. The hole starts 6 right of the window and 25 + 6
  // below it, so 100, 200 gives 106, 231. It ends 6 inside the far edges: 100 + 492 - 6 = 586 and
  // 200 + 397 - 6 = 591. The second window is the smallest, 14 x 39, which leaves a 2 x 2 hole.
  EXPECT_EQ(AreaHole(100, 200, 492, 397, kHead), (TRect{106, 231, 586, 591}));
  EXPECT_EQ(AreaHole(-50, 0, 14, 39, kHead), (TRect{-44, 31, -42, 33}));
}

TEST(AreaGeometry, HoleNeverShrinksBelowTwoByTwo) {
  const struct {
    int width, height, expectedWidth, expectedHeight;
  } cases[] = {
      {13, 38, 14, 39}, {14, 39, 14, 39}, {0, 0, 14, 39}, {-20, -20, 14, 39}, {500, 38, 500, 39},
  };
  for (const auto& c : cases) {
    int w = c.width, h = c.height;
    // AreaCanResize corrects the window size in place. Each side is raised on its own to 14 x 39
    // (a 2 x 2 hole), so 500 x 38 keeps its width, and zero or negative sizes also end at the
    // minimum.
    AreaCanResize(w, h, kHead);
    EXPECT_EQ(w, c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(h, c.expectedHeight) << c.width << "x" << c.height;
  }
}

TEST(AreaGeometry, NarrowFramesDropTheTimeThenTheCloseIconThenTheSize) {
  const struct {
    int width;
    TAreaHeadParts parts;
  } cases[] = {
      {293, {true, true, true}},   {292, {false, true, true}}, {113, {false, true, true}},
      {112, {false, false, true}}, {65, {false, false, true}}, {64, {false, false, false}},
  };
  // Each limit is tried on both sides: all three parts show from 293, the first is gone from 292
  // down, the second from 112 down, and the third from 64 down.
  for (const auto& c : cases) EXPECT_EQ(AreaHeadParts(c.width), c.parts) << c.width;
}

TEST(AreaGeometry, EverySixPixelBorderStripResizes) {
  // A 100 x 100 window: head rows 0..24, top strip to 30, hole 6..93 x 31..93.
  using H = TAreaHit;
  const struct {
    int x, y;
    H hit;
  } cases[] = {
      {0, 0, H::TopLeft},       {5, 30, H::TopLeft},  {6, 30, H::Top},     {93, 30, H::Top},
      {94, 30, H::TopRight},    {99, 0, H::TopRight}, {0, 31, H::Left},    {5, 93, H::Left},
      {6, 31, H::Hole},         {93, 93, H::Hole},    {94, 31, H::Right},  {99, 93, H::Right},
      {0, 94, H::BottomLeft},   {6, 94, H::Bottom},   {93, 99, H::Bottom}, {94, 94, H::BottomRight},
      {99, 99, H::BottomRight},
  };
  // The cases sit on both sides of each boundary (x 5 and 6, 93 and 94; y 30 and 31, 93 and 94),
  // so each strip is 6 pixels, and the top corners take all 31 top rows at the sides.
  for (const auto& c : cases)
    EXPECT_EQ(AreaHitTest(c.x, c.y, 100, 100, kHead), c.hit) << c.x << "," << c.y;
}

TEST(AreaGeometry, DarkenRoundsHalvesAwayFromZero) {
  // Each step adds 5 %. The amount taken off a channel is rounded, halves up, before it is
  // subtracted: at 10 %, 255 loses 25.5, rounded to 26, which leaves 229; at 30 % it loses 76.5,
  // rounded to 77, leaving 178.
  const int reds[] = {255, 242, 229, 217, 204, 191, 178, 166, 153, 140};
  for (int step = 0; step < 10; ++step)
    EXPECT_EQ(DarkenColor(0xFF0000, step * 5), static_cast<std::uint32_t>(reds[step]) << 16)
        << step * 5 << "%";
  // Each channel on its own: 10 * 5 % is 0.5, which rounds up to 1.
  EXPECT_EQ(DarkenColor(0x0A800A, 5), 0x097A09u);
  // 0 % leaves any colour as it is, and 100 % takes every channel to 0.
  EXPECT_EQ(DarkenColor(0x123456, 0), 0x123456u);
  EXPECT_EQ(DarkenColor(0xFFFFFF, 100), 0u);
}

TEST(AreaGeometry, PulsePeaksAtFortyFiveAndTakesEighteenTicks) {
  TAreaPulse pulse;
  std::vector<int> seen;
  // Tick returns the current percentage and then steps it by 5 up to 45 and back down, so 0 comes
  // round again at the 19th call and the climb starts over.
  for (int i = 0; i < 20; ++i) seen.push_back(pulse.Tick());
  EXPECT_EQ(seen, (std::vector<int>{0,  5,  10, 15, 20, 25, 30, 35, 40, 45,
                                    40, 35, 30, 25, 20, 15, 10, 5,  0,  5}));
}

TEST(AreaGeometry, ArrowKeysMoveShiftAndCtrlResize) {
  using K = TAreaKey;
  const struct {
    K key;
    bool shift, ctrl;
    TAreaKeyMove move;
  } cases[] = {
      {K::Left, false, false, {-1, 0, 0, 0}}, {K::Right, false, false, {1, 0, 0, 0}},
      {K::Up, false, false, {0, -1, 0, 0}},   {K::Down, false, false, {0, 1, 0, 0}},
      {K::Up, true, false, {0, 0, 0, -1}},    {K::Right, true, false, {0, 0, 1, 0}},
      {K::Down, false, true, {0, 0, 0, 10}},  {K::Left, false, true, {0, 0, -10, 0}},
      {K::Right, true, true, {0, 0, 1, 0}},  // Shift wins over Ctrl
  };
  // AreaKeyMove gives the first two values as a move and the last two as a resize. A plain arrow
  // moves by 1, Shift resizes by 1, Ctrl resizes by 10, and with both held the Shift step of 1
  // applies.
  for (const auto& c : cases)
    EXPECT_EQ(AreaKeyMove(c.key, c.shift, c.ctrl), c.move)
        << static_cast<int>(c.key) << " shift " << c.shift << " ctrl " << c.ctrl;
}

TEST(AreaGeometry, OnScreenCountsTheLeftAndTopEdgesOnly) {
  // Monitor rectangles hold left, top, right and bottom, with the right and bottom excluded: the
  // second monitor spans x 1920..3199 and y 0..1023.
  const std::vector<TRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  EXPECT_TRUE(IsOnScreen(monitors, 0, 0));
  EXPECT_TRUE(IsOnScreen(monitors, 1919, 1079));
  EXPECT_TRUE(IsOnScreen(monitors, 1920, 0));
  // 1050 lies within the first monitor's height but below the second's bottom of 1024, so a point
  // counts only when it is inside one monitor.
  EXPECT_FALSE(IsOnScreen(monitors, 1920, 1050));
  EXPECT_FALSE(IsOnScreen(monitors, 3200, 0));
  EXPECT_FALSE(IsOnScreen(monitors, -1, 10));
  // With no monitors, nothing is on screen.
  EXPECT_FALSE(IsOnScreen({}, 0, 0));
  // Centring truncates: (1920 - 493) / 2 is 713.5, giving 713, and (1080 - 398) / 2 is 341.
  EXPECT_EQ(AreaCentred(1920, 1080, 493, 398).Left, 713);
  EXPECT_EQ(AreaCentred(1920, 1080, 493, 398).Top, 341);
}

// The frame and its dialog on the offscreen screen, with a settings store of their own.
class AreaFrame : public ::testing::Test {
 protected:
  // Set before any window is made, so each test's frame and dialog start under this locale.
  void SetUp() override { qputenv("LANG", "ko_KR.UTF-8"); }
  // Destroys in the reverse of creation: first the dialog, whose callback holds a raw pointer to
  // the frame, then the frame, then the main window its hooks came from.
  void TearDown() override {
    size.reset();
    area.reset();
    window.reset();
  }
  // Desktop, when given, stands in for the screens Qt and the X server report.
  void start(pictaro::platform::Desktop* standIn = nullptr) {
    window = std::make_unique<TFrmPictaro>(QStringList{QStringLiteral("pictaro")});
    // The frame's hooks come from the main window, and only Desktop is swapped for the given one,
    // so the frame still reports its choices to that window.
    TAreaHooks hooks = AreaHooksOf(*window);
    if (standIn) hooks.Desktop = standIn;
    area = std::make_unique<TFrmArea>(std::move(hooks));
    TFrmArea* const frame = area.get();
    // The dialog applies a chosen size through this callback, so it must be destroyed before the
    // frame the lambda points at.
    size = std::make_unique<TFrmSize>(
        [frame](int Width, int Height, int SizeNo) { frame->SetSize(Width, Height, SizeNo); });
    // The frame uses the dialog to apply what the dialog's fields hold when one of the frame's
    // size entries is triggered.
    area->SetSizeDialog(size.get());
  }
  // Ends the run as the program does: the frame stores its place on the way out.
  void restart() {
    // Reusing TearDown keeps the same order of destruction, so the frame writes its place before
    // the next frame reads it.
    TearDown();
    start();
  }
  // Reads from the same store the frame writes; -1 means the key is missing.
  static int read(const QString& name) {
    return TConfig(QStringLiteral("Varnhold\\Pictaro")).ReadInteger(name, -1);
  }
  // Used before start() to give the frame stored values to load.
  static void write(const QString& name, int value) {
    TConfig(QStringLiteral("Varnhold\\Pictaro")).WriteInteger(name, value);
  }
  static void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers,
                    const QString& text = {}) {
    // Only the press is sent; the frame acts on it without a release.
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &down);
  }

  // Declared first, so it is destroyed after the windows that write settings into it.
  TempHome home;
  // The frame asks it for the screens as long as the frame lives.
  FakeDesktop desktop;
  std::unique_ptr<TFrmPictaro> window;
  std::unique_ptr<TFrmArea> area;
  std::unique_ptr<TFrmSize> size;
};

TEST_F(AreaFrame, FirstStartCentresA480By360HoleOnThePrimaryScreen) {
  start();
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const TRect hole = area->GetRect();
  EXPECT_EQ(hole.Width(), 480);
  EXPECT_EQ(hole.Height(), 360);
  // 492 x 397 is the default hole with its borders and head, centred on the primary screen's size.
  EXPECT_EQ(area->geometry(),
            QRect((screen.width() - 492) / 2, (screen.height() - 397) / 2, 492, 397));
  EXPECT_EQ(area->LblSize->text(), "480x360");
  // With nothing stored, the three size entries show their defaults.
  EXPECT_EQ(area->PopSize_1->text(), "320x240");
  EXPECT_EQ(area->PopSize_2->text(), "640x480");
  EXPECT_EQ(area->PopSize_3->text(), "720x480");
  EXPECT_FALSE(area->isVisible());  // the capture area is the entire screen
}

TEST_F(AreaFrame, PlaceAndSizeComeBackAfterARestart) {
  start();
  // Size number 0 changes no entry's caption; only the frame's size and place are stored.
  area->SetSize(300, 200, 0);
  area->SetMove(40, 50);
  restart();
  EXPECT_EQ(read("width"), 300);
  EXPECT_EQ(read("height"), 200);
  EXPECT_EQ(read("left"), 40);
  EXPECT_EQ(read("top"), 50);
  // The hole is the window moved 6 right and 25 + 6 down: 40 + 6 = 46 and 50 + 31 = 81. Adding 300
  // and 200 gives 346 and 281.
  EXPECT_EQ(area->GetRect(), (TRect{46, 81, 346, 281}));
}

TEST_F(AreaFrame, PlaceOnAMonitorThatIsGoneResetsSizeAndPlace) {
  write("width", 100);
  write("height", 100);
  // 5000 lies off the screen, so the stored size is dropped along with the place, and the default
  // 492 x 397 is centred.
  write("Left", 5000);
  write("Top", 10);
  start();
  const QSize screen = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(area->geometry(),
            QRect((screen.width() - 492) / 2, (screen.height() - 397) / 2, 492, 397));
}

// Two monitors side by side, the primary on the right: a stored place stays where a
// monitor still is (left of the primary's origin too) and goes to the primary's centre,
// at the default size, where none is any more.
TEST_F(AreaFrame, PlaceOnAMonitorThatIsGoneGoesToThePrimaryScreensCentre) {
  // Each screen is given as x, y, width and height, its scale, and whether it is the primary. The
  // left monitor covers x -1280..-1 and y 0..1023.
  desktop.Screens = {{{-1280, 0, 1280, 1024}, 1.0, false}, {{0, 0, 1920, 1080}, 1.0, true}};
  // (1920 - 492) / 2 = 714 and (1080 - 397) / 2 = 341, truncated.
  const QRect centred((1920 - 492) / 2, (1080 - 397) / 2, 492, 397);
  struct Case {
    const char* name;
    int left, top;
    QRect expected;
  };
  // A kept place also keeps the stored 300 x 200, in a window of 312 x 237. The other cases fall
  // past an edge: x 2000 is past 1919, y 1030 is past the left monitor's 1023, and y -5 is above
  // 0.
  for (const Case& c : {Case{"on the left monitor", -1000, 100, QRect(-1000, 100, 312, 237)},
                        Case{"on the primary", 1500, 900, QRect(1500, 900, 312, 237)},
                        Case{"right of the primary", 2000, 100, centred},
                        Case{"below the left monitor", -1000, 1030, centred},
                        Case{"above both", 10, -5, centred}}) {
    write("width", 300);
    write("height", 200);
    write("Left", c.left);
    write("Top", c.top);
    start(&desktop);
    EXPECT_EQ(area->geometry(), c.expected) << c.name;
    area.reset();  // stores the place: the next case writes its own
    // The window goes after the frame, as in TearDown, before start() makes both again.
    window.reset();
  }
}

TEST_F(AreaFrame, FirstStartCentresOnAPrimaryScreenAwayFromTheOrigin) {
  desktop.Screens = {{{0, 0, 1920, 1080}, 1.0, false}, {{1920, 200, 1280, 1024}, 1.0, true}};
  start(&desktop);
  // (1280 - 492) / 2 = 394 and (1024 - 397) / 2 = 313, added to the primary's origin, give 2314,
  // 513.
  EXPECT_EQ(area->geometry(), QRect(1920 + (1280 - 492) / 2, 200 + (1024 - 397) / 2, 492, 397));
  EXPECT_EQ(area->GetRect(), (TRect{2314 + 6, 513 + 25 + 6, 2314 + 6 + 480, 513 + 25 + 6 + 360}));
}

TEST_F(AreaFrame, SizeEntriesShowTheirNumberAndTheLabelFollows) {
  start();
  area->SetSize(280, 100, 2);  // window 292 wide: no room for the time
  EXPECT_EQ(area->PopSize_2->text(), "280x100");
  EXPECT_EQ(area->PopSize_1->text(), "320x240");
  EXPECT_EQ(area->LblSize->text(), "280x100");
  // PnlRec is the part that goes first; PnlClose stays until the window is narrower than 113.
  EXPECT_TRUE(area->PnlRec->isHidden());
  EXPECT_FALSE(area->PnlClose->isHidden());
  // 281 makes the window 293 wide, so the first part returns; size number 0 keeps entry 2's
  // caption.
  area->SetSize(281, 100, 0);
  EXPECT_EQ(area->PopSize_2->text(), "280x100");
  EXPECT_FALSE(area->PnlRec->isHidden());
  // Raised to a 2 x 2 hole, the window is 14 wide, below 65, so even the size label is hidden.
  area->SetSize(1, 0, 0);
  EXPECT_EQ(area->LblSize->text(), "2x2");
  EXPECT_EQ(area->GetRect().Width(), 2);
  EXPECT_EQ(area->GetRect().Height(), 2);
  EXPECT_TRUE(area->LblSize->isHidden());
  // Sizes from a damaged store neither overflow nor make a window X cannot hold.
  area->SetSize(INT_MAX, INT_MIN, 0);
  // The window is held to 32767 pixels wide, so the hole is 12 less; the INT_MIN height is raised
  // to the 2-pixel minimum.
  EXPECT_EQ(area->GetRect().Width(), 32767 - 12);
  EXPECT_EQ(area->GetRect().Height(), 2);
}

TEST_F(AreaFrame, KeysMoveAndResizeFromTheTopLeftCorner) {
  start();
  area->SetMove(100, 100);
  const QRect before = area->geometry();
  // Shift+Ctrl+Right widens by 1 (Shift wins), Ctrl+Down adds 10 to the height, Left moves 1 left,
  // and Alt+Up moves 1 up as a plain arrow would. Resizing keeps the top-left corner where it is.
  press(area.get(), Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
  press(area.get(), Qt::Key_Down, Qt::ControlModifier);
  press(area.get(), Qt::Key_Left, Qt::NoModifier);
  press(area.get(), Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(area->geometry(),
            QRect(before.x() - 1, before.y() - 1, before.width() + 1, before.height() + 10));
  // The hole grows from 480 x 360 by the same 1 and 10.
  EXPECT_EQ(area->LblSize->text(), "481x370");
}

// Without a window manager to hand the drag to (as here, offscreen), the frame follows
// the pointer itself.
TEST_F(AreaFrame, WithoutAWindowManagerTheHeadDragsAndTheBorderResizes) {
  start();
  area->SetSize(400, 300, 0);
  area->SetMove(100, 100);
  area->show();
  // Sends one mouse event at a global point, with the local position the target sees. The button
  // that changes is reported only on press and release, and the left button counts as held until
  // the release.
  const auto mouse = [](QWidget* target, QEvent::Type type, QPoint global) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
  };
  // The head: the frame follows the pointer, 30 right and 20 down.
  mouse(area->LblSize, QEvent::MouseButtonPress, {120, 110});
  mouse(area->LblSize, QEvent::MouseMove, {140, 120});
  // No move event comes before the release, yet the release point itself sets the final place, so
  // the window at 100, 100 ends at 130, 120, still 412 x 337.
  mouse(area->LblSize, QEvent::MouseButtonRelease, {150, 130});
  EXPECT_EQ(area->geometry(), QRect(130, 120, 412, 337));

  // The bottom-right corner, dragged far past the left and top: the hole stops at 2 x 2
  // and the top-left corner stays.
  const QPoint corner = area->geometry().bottomRight();
  mouse(area.get(), QEvent::MouseButtonPress, corner);
  mouse(area.get(), QEvent::MouseMove, corner - QPoint(600, 600));
  mouse(area.get(), QEvent::MouseButtonRelease, corner - QPoint(600, 600));
  // 14 x 39 is the smallest window, round a 2 x 2 hole.
  EXPECT_EQ(area->geometry(), QRect(130, 120, 14, 39));
  EXPECT_EQ(area->LblSize->text(), "2x2");

  // The left edge: the right edge stays.
  area->SetSize(400, 300, 0);
  // 2 pixels inside the left edge and 100 below the top lies in the left strip (x under 6, y from
  // 31 on).
  const QPoint left(130 + 2, 120 + 100);
  mouse(area.get(), QEvent::MouseButtonPress, left);
  mouse(area.get(), QEvent::MouseButtonRelease, left + QPoint(50, 0));
  // Released 50 right with no move between: the left edge goes to 180 and the width to 412 - 50 =
  // 362, keeping the right edge at 542.
  EXPECT_EQ(area->geometry(), QRect(180, 120, 362, 337));
}

TEST_F(AreaFrame, CloseIconChoosesTheEntireScreenTheHideEntryDoesNot) {
  // With the area stored as chosen, the frame is shown at start and its colour timer runs.
  write("area", 1);
  start();
  EXPECT_TRUE(area->isVisible());
  EXPECT_TRUE(area->TmrColor->isActive());
  // The menu entry only hides the frame; the stored choice and the main window's box stay at 1.
  area->PopClose->trigger();
  EXPECT_FALSE(area->isVisible());
  EXPECT_FALSE(area->TmrColor->isActive());
  EXPECT_EQ(read("area"), 1);
  EXPECT_EQ(Controls(*window).ChkArea->currentIndex(), 1);

  area->show();
  // A release on the close button hides the frame and sets both the store and the box to 0, the
  // entire screen.
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(8, 8), QPointF(8, 8), Qt::LeftButton,
                 Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(area->BtnClose, &up);
  EXPECT_FALSE(area->isVisible());
  EXPECT_EQ(read("area"), 0);
  EXPECT_EQ(Controls(*window).ChkArea->currentIndex(), 0);
}

TEST_F(AreaFrame, BorderPulsesOnlyWhileShownAndResumesWhereItStopped) {
  start();
  area->show();
  // Invoking the timeout signal runs the frame's tick as the timer would; three ticks leave the
  // next percentage at 15.
  for (int i = 0; i < 3; ++i) QMetaObject::invokeMethod(area->TmrColor, "timeout");
  area->close();
  // Percent holds the next value to show; closing stops the timer but keeps that value.
  EXPECT_EQ(area->AreaPulse.Percent, 15);
  area->show();
  QMetaObject::invokeMethod(area->TmrColor, "timeout");
  // The tick after showing again continues from 15 instead of starting at 0.
  EXPECT_EQ(area->AreaPulse.Percent, 20);
}

TEST_F(AreaFrame, SizesDialogShowsStoredSizesInRangeAndAppliesWhatItHolds) {
  // 10 is below the dialog's least width of 64.
  write("width_1", 10);
  start();
  // The dialog shows the stored width raised to 64; sizes that are not stored show their defaults.
  EXPECT_EQ(size->EditWidth_1->value(), 64);
  EXPECT_EQ(size->EditHeight_1->value(), 240);
  EXPECT_EQ(size->EditWidth_2->value(), 640);
  EXPECT_EQ(size->EditHeight_3->value(), 480);
  // The frame's entry keeps the stored caption but applies what the dialog holds.
  EXPECT_EQ(area->PopSize_1->text(), "10x240");
  area->PopSize_1->trigger();
  EXPECT_EQ(area->GetRect().Width(), 64);
  EXPECT_EQ(area->GetRect().Height(), 240);
  EXPECT_EQ(area->PopSize_1->text(), "10x240");
}

TEST_F(AreaFrame, ApplyStoresAllThreeSizesAndRenamesItsEntry) {
  start();
  size->EditWidth_1->setValue(100);  // edited, not applied
  size->EditWidth_2->setValue(800);
  size->EditHeight_2->setValue(600);
  // Apply for entry 2 gives the frame 800 x 600 and renames entry 2 only.
  size->BtnApply_2->click();
  EXPECT_EQ(area->GetRect().Width(), 800);
  EXPECT_EQ(area->GetRect().Height(), 600);
  EXPECT_EQ(area->PopSize_2->text(), "800x600");
  EXPECT_EQ(area->PopSize_1->text(), "320x240");
  // The whole dialog is stored, so the unapplied width of 100 is saved and entry 3 keeps its
  // default 720.
  EXPECT_EQ(read("width_1"), 100);
  EXPECT_EQ(read("width_2"), 800);
  EXPECT_EQ(read("height_2"), 600);
  EXPECT_EQ(read("width_3"), 720);
  restart();
  // After a restart, the stored 100 shows in entry 1's caption and field.
  EXPECT_EQ(area->PopSize_1->text(), "100x240");
  EXPECT_EQ(size->EditWidth_1->value(), 100);
}

TEST_F(AreaFrame, TypedSizesOutsideTheRangeAreCorrectedWhenTheFieldIsLeft) {
  start();
  // The spin box's own line edit, where the keys go.
  QLineEdit* edit = size->EditWidth_1->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  // Selected first, so the typed digits replace the current value.
  edit->selectAll();
  // The five characters of the literal, without its terminator, each sent as the matching digit
  // key with its text.
  for (const char digit : QByteArray("20000"))
    press(edit, Qt::Key_0 + (digit - '0'), Qt::NoModifier, QString(QChar(digit)));
  EXPECT_EQ(edit->text(), "20000");  // every key the user typed is there
  // Value() already reads the typed 20000 held to the most, 9999, while the field still shows what
  // was typed.
  EXPECT_EQ(size->EditWidth_1->Value(), 9999);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  // Leaving the field writes the corrected 9999 into it, and Apply then stores that.
  QCoreApplication::sendEvent(size->EditWidth_1, &out);
  EXPECT_EQ(size->EditWidth_1->value(), 9999);
  size->BtnApply_1->click();
  EXPECT_EQ(read("width_1"), 9999);

  edit->setText(QStringLiteral("abc"));
  // Text that is no number reads as the least value, 64.
  EXPECT_EQ(size->EditWidth_1->Value(), 64);
}

}  // namespace
