// The colour picker on the real desktop: the pixel under the pointer reaches the card,
// the list and the X clipboard with its channels in the right order.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <memory>

#include "Desktop.h"
#include "MainControls.h"
#include "TempHome.h"
#include "app/Pictaro.h"
#include "app/Shape.h"
#include "lib/Translate.h"

namespace {

using namespace testdesk;

// The X clipboard's text as another program reads it.
QString xclipText() {
  QProcess xclip;
  xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o"});
  // This process owns the clipboard and must answer xclip while it waits.
  if (!waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 20000)) return "(timeout)";
  return QString::fromUtf8(xclip.readAllStandardOutput());
}

class ColorPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("LANG", "ko_KR.UTF-8");
    window = std::make_unique<TFrmPictaro>(QStringList{QStringLiteral("pictaro")});
    Controls(*window).ChkSound1->trigger();  // no sound: this desktop has no sound server
    window->show();
    orange = std::make_unique<ImageWidget>(
        solid(200, 200, qRgb(255, 128, 0)),
        Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    orange->setGeometry(600, 300, 200, 200);
    orange->show();
    orange->raise();
    ASSERT_EQ(orange->devicePixelRatioF(), 1.0) << "run with QT_SCALE_FACTOR=1";
    ASSERT_TRUE(waitUntil([&] { return orange->painted; }));
    movePointer(700, 400);
  }
  void TearDown() override {
    window.reset();
    ResetTranslationsForTest();
    for (QWidget* w : QApplication::topLevelWidgets()) delete qobject_cast<QMessageBox*>(w);
  }
  void chooseColorPicker() {
    Controls(*window).ChkArea->setCurrentIndex(5);
    emit Controls(*window).ChkArea->activated(5);
  }

  TempHome home;
  std::unique_ptr<TFrmPictaro> window;
  std::unique_ptr<ImageWidget> orange;
};

TEST_F(ColorPickerTest, PixelUnderThePointerReachesCardListAndClipboard) {
  chooseColorPicker();
  ASSERT_TRUE(waitUntil([&] { return Controls(*window).LblColor->text() == "FF8000"; }))
      << "the card shows " << Controls(*window).LblColor->text().toStdString();
  EXPECT_EQ(Controls(*window).ShpColor->Fill(), QColor(255, 128, 0));

  window->Session().Press();  // the capture hotkey
  ASSERT_GE(Controls(*window).LstColor->count(), 1);
  EXPECT_EQ(Controls(*window).LstColor->item(0)->text(), "FF8000");
  EXPECT_EQ(xclipText(), "FF8000");
}

TEST_F(ColorPickerTest, CardStandsStillWhileAnotherAreaIsChosen) {
  chooseColorPicker();
  ASSERT_TRUE(waitUntil([&] { return Controls(*window).LblColor->text() == "FF8000"; }));
  Controls(*window).ChkArea->setCurrentIndex(0);
  emit Controls(*window).ChkArea->activated(0);
  movePointer(100, 100);  // off the orange square
  QElapsedTimer waited;
  waited.start();
  waitUntil([&] { return waited.elapsed() > 350; });
  EXPECT_EQ(Controls(*window).LblColor->text(), "FF8000");
}

TEST(ColorPickerPixel, OnePixelIsReadWithItsChannelsAndOffTheScreenGivesNothing) {
  ImageWidget square(solid(40, 40, qRgb(0, 0, 10)),
                     Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
  square.setGeometry(1880, 1040, 40, 40);  // the bottom-right corner of the screen
  square.show();
  square.raise();
  ASSERT_TRUE(waitUntil([&] { return square.painted; }));
  TCapture capture;
  EXPECT_TRUE(waitUntil([&] { return capture.GetPixel(1919, 1079) == 0x00000Au; }))
      << std::hex << capture.GetPixel(1919, 1079).value_or(0xDEAD);
  for (const auto& [x, y] : {std::pair{1920, 0}, {0, 1080}, {-1, 0}, {0, -1}, {40000, 5}})
    EXPECT_EQ(capture.GetPixel(x, y), std::nullopt) << x << "," << y;
}

}  // namespace
