// The colour picker's card without a desktop: the colour text, how the list draws an
// entry, and what capturing, copying and deleting do to the list and the clipboard.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTimer>
#include <memory>

#include "MainControls.h"
#include "TempHome.h"
#include "app/ColorDelegate.h"
#include "app/ColorText.h"
#include "app/Pictaro.h"
#include "capture/Capture.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"

namespace {

TEST(ColorText, SixUpperCaseDigitsRedFirst) {
  const struct {
    std::uint32_t rgb;
    const char* text;
  } cases[] = {
      {0xFF8000, "FF8000"}, {0x00000A, "00000A"}, {0x000000, "000000"}, {0xFFFFFF, "FFFFFF"},
      {0x0A0B0C, "0A0B0C"}, {0xABCDEF, "ABCDEF"}, {0x123456, "123456"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColorToText(c.rgb), QLatin1String(c.text)) << std::hex << c.rgb;
    EXPECT_EQ(TextToColor(QLatin1String(c.text)), c.rgb) << c.text;
  }
}

TEST(ColorText, OnlySixHexDigitsNameAColour) {
  EXPECT_EQ(TextToColor(QStringLiteral("ff8000")), 0xFF8000u);
  for (const char* text : {"", "FF800", "FF80000", "#FF800", "FF80G0", " FF800", "0xFF80"})
    EXPECT_EQ(TextToColor(QLatin1String(text)), std::nullopt) << '"' << text << '"';
}

// What the image shows where the delegate must not draw.
const QRgb kOutside = qRgb(0, 100, 0);

// One entry drawn into an image of device pixel ratio Scale, the entry's rectangle given
// in logical pixels.
QImage drawEntry(const QString& text, bool selected, double scale, QRect rect) {
  QImage image(qRound(160 * scale), qRound((rect.bottom() + 6) * scale), QImage::Format_RGB32);
  image.setDevicePixelRatio(scale);
  image.fill(kOutside);
  QStringListModel model({text});
  TColorDelegate delegate;
  QStyleOptionViewItem option;
  option.rect = rect;
  option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
  option.font.setPixelSize(12);
  QPainter painter(&image);
  delegate.paint(&painter, option, model.index(0));
  return image;
}

// What the swatch part of an entry shows at device pixel (x, y): the frame from
// Left+S(2), Top+S(2) to S(15) (counted from the list's edge), Bottom-S(2), right and
// bottom edges included, the colour inside, the entry's background around it.
QRgb expectedSwatchPixel(int x, int y, QRect device, int s2, int s15, QRgb colour,
                         QRgb background) {
  const int left = device.left() + s2;
  const int top = device.top() + s2;
  const int right = s15;
  const int bottom = device.top() + device.height() - s2;
  if (x < left || x > right || y < top || y > bottom) return background;
  if (x == left || x == right || y == top || y == bottom) return qRgb(0, 0, 0);
  return colour;
}

TEST(ColorDelegate, DrawsBackgroundSwatchAndTextAsTheEntryIsSelectedOrNot) {
  const QRgb lightBlue = qRgb(51, 153, 255);
  const QRgb white = qRgb(255, 255, 255);
  const struct {
    double scale;
    QRect rect;  // logical
    int s2, s15, s20;
  } layouts[] = {
      {1.0, QRect(0, 3, 145, 15), 2, 15, 20},
      {1.0, QRect(0, 30, 145, 15), 2, 15, 20},
      // Left is not 0 (a scrolled list): the swatch's right side stays put.
      {2.0, QRect(5, 15, 140, 15), 4, 30, 40},
  };
  for (const auto& l : layouts) {
    for (const bool selected : {false, true}) {
      SCOPED_TRACE(testing::Message() << "scale " << l.scale << ", top " << l.rect.top()
                                      << (selected ? ", selected" : ", not selected"));
      const QImage image = drawEntry(QStringLiteral("FF8000"), selected, l.scale, l.rect);
      const QRgb background = selected ? lightBlue : white;
      const QRect device(qRound(l.rect.left() * l.scale), qRound(l.rect.top() * l.scale),
                         qRound(l.rect.width() * l.scale), qRound(l.rect.height() * l.scale));
      // The swatch, and the background left of where the text starts.
      for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x < l.s20; ++x)
          ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF,
                    expectedSwatchPixel(x, y, device, l.s2, l.s15, qRgb(255, 128, 0), background) &
                        0xFFFFFF)
              << "device pixel " << x << "," << y;
      // Nothing outside the entry's rectangle.
      EXPECT_EQ(image.pixel(device.left(), device.top() - 1), kOutside);
      EXPECT_EQ(image.pixel(device.left(), device.bottom() + 1), kOutside);
      // The text, from S(20) on, in white or black (antialiased: its strongest pixel is
      // near that colour, far from either background).
      int strongest = selected ? 0 : 255;
      for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = l.s20; x <= device.right(); ++x) {
          const int grey = qGray(image.pixel(x, y));
          strongest = selected ? std::max(strongest, grey) : std::min(strongest, grey);
        }
      if (selected)
        EXPECT_GE(strongest, 220) << "no white text";
      else
        EXPECT_LE(strongest, 40) << "no black text";
      EXPECT_EQ(image.pixel(device.right(), device.bottom()), background);
    }
  }
}

class ColorPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("LANG", "ko_KR.UTF-8");
    window = std::make_unique<TFrmPictaro>(QStringList{QStringLiteral("pictaro")});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  }
  void TearDown() override {
    window.reset();
    ResetTranslationsForTest();
    for (QWidget* w : QApplication::topLevelWidgets()) delete qobject_cast<QMessageBox*>(w);
  }
  // The list's entries top to bottom, separated by spaces.
  std::string entries() const {
    QStringList texts;
    for (int i = 0; i < Controls(*window).LstColor->count(); ++i)
      texts << Controls(*window).LstColor->item(i)->text();
    return texts.join(u' ').toStdString();
  }
  static std::string clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }
  // What the card shows after a tick that read Text.
  void shows(const char* text) { Controls(*window).LblColor->setText(QLatin1String(text)); }

  TempHome home;
  std::unique_ptr<TFrmPictaro> window;
};

TEST_F(ColorPickerTest, CaptureListsWhatTheCardShowsNewestFirstAndCopiesIt) {
  EXPECT_EQ(entries(), "");
  window->Session().TakeColor();  // before any tick: the card's design text
  EXPECT_EQ(entries(), "FFFFFF");
  EXPECT_EQ(clipboard(), "FFFFFF");
  shows("0000AA");
  window->Session().TakeColor();
  shows("BB0000");
  window->Session().TakeColor();
  window->Session().TakeColor();
  EXPECT_EQ(entries(), "BB0000 BB0000 0000AA FFFFFF");
  EXPECT_EQ(clipboard(), "BB0000");
}

TEST_F(ColorPickerTest, CopyAndDeleteActOnTheSelectedEntryAndWithoutOneDoNothing) {
  for (const char* text : {"111111", "222222", "333333"}) {
    shows(text);
    window->Session().TakeColor();
  }
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  Controls(*window).MnuColorCopy->trigger();
  Controls(*window).MnuColorDelete->trigger();
  EXPECT_EQ(clipboard(), "before") << "copied with no entry selected";
  EXPECT_EQ(entries(), "333333 222222 111111") << "deleted with none selected";

  Controls(*window).LstColor->setCurrentRow(1);  // as a click selects it
  Controls(*window).MnuColorCopy->trigger();
  EXPECT_EQ(clipboard(), "222222");
  Controls(*window).MnuColorDelete->trigger();
  EXPECT_EQ(entries(), "333333 111111");
  Controls(*window).MnuColorDelete->trigger();
  EXPECT_EQ(entries(), "333333 111111") << "a second delete removed another";
}

TEST_F(ColorPickerTest, ListDrawsEachEntryWithItsSwatchFifteenPixelsApart) {
  for (const char* text : {"0000FF", "FF8000"}) {
    shows(text);
    window->Session().TakeColor();
  }
  Controls(*window).LstColor->item(1)->setSelected(true);
  Controls(*window).PnlMain->setCurrentIndex(1);
  window->show();
  ASSERT_EQ(window->devicePixelRatioF(), 1.0);
  const QImage list = Controls(*window).LstColor->viewport()->grab().toImage();
  EXPECT_EQ(Controls(*window).LstColor->visualItemRect(Controls(*window).LstColor->item(1)).top(),
            15);
  EXPECT_EQ(list.pixel(8, 7), qRgb(255, 128, 0));
  EXPECT_EQ(list.pixel(8, 15 + 7), qRgb(0, 0, 255));
  EXPECT_EQ(list.pixel(2, 15 + 7), qRgb(0, 0, 0)) << "swatch frame";
  EXPECT_EQ(list.pixel(100, 15 + 1), qRgb(51, 153, 255)) << "selected entry's background";
  EXPECT_EQ(list.pixel(100, 1), qRgb(255, 255, 255));
}

TEST_F(ColorPickerTest, ListMenuIsTranslatedWithTheWindow) {
  LoadTranslations(QByteArray("ko=복사\nen=Copy\n\nko=삭제\nen=Delete\n"));
  Controls(*window).ChkLangEn->trigger();
  EXPECT_EQ(Controls(*window).MnuColorCopy->text(), "Copy");
  EXPECT_EQ(Controls(*window).MnuColorDelete->text(), "Delete");
  EXPECT_EQ(Controls(*window).LblColor->text(), "FFFFFF");
}

TEST_F(ColorPickerTest, APixelThatCannotBeReadIsRefusedRatherThanRecordedStale) {
  // A grabber without a display reads no pointer and no pixel, as a screen of a format
  // it cannot read would.
  const QByteArray display = qgetenv("DISPLAY");
  qunsetenv("DISPLAY");
  window->Session().SetGrabber(std::make_unique<TCapture>());
  if (!display.isNull()) qputenv("DISPLAY", display);
  QStringList errors;
  pictaro::SetErrorSink([&](const QString& Reason) { errors << Reason; });

  shows("123456");  // what an earlier tick read
  Controls(*window).TmrColor->start();
  QElapsedTimer waited;
  waited.start();
  while (!Controls(*window).LblColor->text().isEmpty() && waited.elapsed() < 2000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  Controls(*window).TmrColor->stop();
  EXPECT_EQ(Controls(*window).LblColor->text(), "")
      << "the card still shows a colour it did not read";
  window->Session().TakeColor();
  pictaro::SetErrorSink({});
  EXPECT_EQ(entries(), "");
  EXPECT_EQ(clipboard(), "before");
  EXPECT_EQ(errors.size(), 1);
}

}  // namespace
