// A capture request from end to end on the real desktop: what the controller writes is
// exactly what was on the screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <optional>
#include <set>
#include <system_error>

#include "Desktop.h"
#include "MainControls.h"
#include "TempHome.h"
#include "app/Pictaro.h"
#include "lib/Messages.h"
#include "lib/Translate.h"

namespace {

using namespace testdesk;

enum { kPNG = 0, kJPG = 1, kGIF = 2, kBMP = 3, kMP4 = 4, kClipboard = 5, kPrinter = 7 };

// The first pixel of a decoded image that differs from the full-screen pattern.
std::string imageMismatch(const QImage& image) {
  // The size is checked first so the scan below never reads past a scan line; any mismatch comes
  // back as a description, and callers compare the result with "".
  if (image.width() != kScreenWidth || image.height() != kScreenHeight)
    return "image is " + std::to_string(image.width()) + "x" + std::to_string(image.height());
  for (int y = 0; y < kScreenHeight; ++y) {
    // decoded() converts to Format_RGB32, so each row is read as 32-bit QRgb values; the alpha
    // byte is masked off, so pixel (5, 2) must equal 2 << 11 | 5 = 0x1005.
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < kScreenWidth; ++x)
      if ((line[x] & 0xffffff) != patternAt(x, y))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
  }
  return {};
}

// Converting every PNG, BMP or GIF to one format lets imageMismatch read pixels alike; a missing
// file gives a null image, which fails the size check.
QImage decoded(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }

// The luminance quantisation table of a JPEG file, in the order the file stores it.
std::vector<int> lumaTable(const QByteArray& jpeg) {
  // Takes the first DQT marker: two length bytes follow it, then a byte whose high nibble 0 means
  // 8-bit entries, then 64 entries from at + 5; an absent, truncated or 16-bit table gives an
  // empty vector, which fails the comparison.
  const qsizetype at = jpeg.indexOf("\xFF\xDB");
  if (at < 0 || at + 5 + 64 > jpeg.size() || (jpeg[at + 4] & 0xF0) != 0) return {};
  std::vector<int> table;
  for (int i = 0; i < 64; ++i) table.push_back(static_cast<unsigned char>(jpeg[at + 5 + i]));
  return table;
}

// The same table as the IJG library scales it for a quality, forced to baseline.
std::vector<int> expectedLumaTable(int quality) {
  static const int base[64] = {
      16, 11, 12,  14,  12,  10, 16, 14,  13,  14,  18,  17,  16, 19,  24,  40,
      26, 24, 22,  22,  24,  49, 35, 37,  29,  40,  58,  51,  61, 60,  57,  51,
      56, 55, 64,  72,  92,  78, 64, 68,  87,  69,  55,  56,  80, 109, 81,  87,
      95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};  // zigzag order
  // Quality 70 gives scale 60, so base 16 becomes (16 * 60 + 50) / 100 = 10; quality 90 gives
  // scale 20, so 16 becomes 3; quality must be at least 1.
  const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  std::vector<int> table;
  // Clamping to 1..255 keeps baseline 8-bit entries, e.g. quality 90 turns base 99 into (1980 +
  // 50) / 100 = 20.
  for (int v : base) table.push_back(std::clamp((v * scale + 50) / 100, 1, 255));
  return table;
}

class ControllerTest : public MainWindowTest {
 protected:
  // Selects the entire-screen area and raises the pattern again over the main window that
  // MainWindowTest created, so captures see only the pattern.
  void SetUp() override {
    MainWindowTest::SetUp();
    // Returning here avoids using a window that the failed base SetUp never created.
    if (HasFatalFailure()) return;
    Controls(*window).ChkArea->setCurrentIndex(0);
    pattern_->raise();
  }
  void TearDown() override {
    // The base TearDown destroys the window first; message boxes a test left open are then deleted
    // so that the next test's shownMessage() finds none of them.
    MainWindowTest::TearDown();
    for (QWidget* w : QApplication::topLevelWidgets()) delete qobject_cast<QMessageBox*>(w);
  }
  // Press is called directly rather than through the event loop; the session must be idle again
  // when it returns, so each capture is finished before the test reads its file.
  void capture(int target) {
    Controls(*window).ChkSaveTo->setCurrentIndex(target);
    window->Session().Press();
    EXPECT_EQ(window->Session().Status(), stIdle);
  }
  QString file(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
  // Hidden message boxes are skipped; the first visible one is returned.
  static QMessageBox* shownMessage() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
  }
};

TEST_F(ControllerTest, EntireScreenToPngThenBmpIsExactlyThePattern) {
  capture(kPNG);
  EXPECT_EQ(imageMismatch(decoded(file("P-001.png"))), "");
  capture(kPNG);
  EXPECT_TRUE(QFile::exists(file("P-002.png")));
  capture(kBMP);
  // The third capture is numbered 003 although it is the first BMP, so one counter serves all file
  // types.
  EXPECT_EQ(imageMismatch(decoded(file("P-003.bmp"))), "") << "naming #1 continues across types";
}

TEST_F(ControllerTest, JpegCarriesTheChosenQualityAndGifAtMost256Colours) {
  Controls(*window).ChkJPG_qual->setCurrentIndex(3);  // "70"
  capture(kJPG);
  QFile jpeg(file("P-001.jpg"));
  ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
  // The whole table must match, which shows that the encoder used quality 70 and not merely some
  // quality.
  EXPECT_EQ(lumaTable(jpeg.readAll()), expectedLumaTable(70));

  // Index -1 clears the selection, and the file must then carry the table for quality 90.
  Controls(*window).ChkJPG_qual->setCurrentIndex(-1);  // no quality chosen: 90
  capture(kJPG);
  QFile jpeg90(file("P-002.jpg"));
  ASSERT_TRUE(jpeg90.open(QIODevice::ReadOnly));
  EXPECT_EQ(lumaTable(jpeg90.readAll()), expectedLumaTable(90));

  capture(kGIF);
  const QImage gif = decoded(file("P-003.gif"));
  ASSERT_EQ(gif.size(), QSize(kScreenWidth, kScreenHeight));
  // Every screen pixel has its own colour, so a GIF palette has to merge them: at most 256 must
  // remain, and more than 16 must be left.
  std::set<QRgb> colours;
  for (int y = 0; y < gif.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(gif.constScanLine(y));
    colours.insert(line, line + gif.width());
  }
  EXPECT_LE(colours.size(), 256u);
  EXPECT_GT(colours.size(), 16u) << "a screen of two million colours kept too few";
}

TEST_F(ControllerTest, ClipboardHoldsTheImageForOtherPrograms) {
  capture(kClipboard);
  QProcess xclip;
  // Asks xclip for the clipboard as PNG, which this process serves while waitUntil runs the event
  // loop.
  xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-o"});
  // This process owns the clipboard and must answer xclip while it waits.
  ASSERT_TRUE(waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 20000));
  QImage image;
  ASSERT_TRUE(image.loadFromData(xclip.readAllStandardOutput(), "PNG"));
  EXPECT_EQ(imageMismatch(image.convertToFormat(QImage::Format_RGB32)), "");
}

// Blocks of a colour of their own over the whole screen: a printed page, where fine
// detail does not survive, still tells each block apart from its neighbours.
constexpr int kBlock = 120;
QRgb blockColour(int column, int row) {
  // Columns 0..15 give red 30..240 and rows 0..8 give green 40..200, while blue alternates between
  // 210 and 60 like a checkerboard; neighbours differ by 14 or 20 plus 150, more than the
  // tolerance of 8 used below.
  return qRgb(30 + 14 * column, 40 + 20 * row, (column + row) % 2 ? 210 : 60);
}

// What a program wrote, or nothing when it did not end well.
std::optional<QString> outputOf(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  // A timeout, a crash, a nonzero exit or a program that never started all give nullopt.
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return std::nullopt;
  return QString::fromUtf8(process.readAllStandardOutput());
}

TEST_F(ControllerTest, PrinterTargetPrintsTheCaptureOnAPage) {
  // The test printer writes its PDFs into the folder this variable names.
  const QString out = qEnvironmentVariable("CUPS_PDF_OUT");
  if (out.isEmpty()) GTEST_SKIP() << "no test printer";
  // 1920 / 120 = 16 columns and 1080 / 120 = 9 rows of blocks.
  QImage blocks(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      blocks.setPixel(x, y, blockColour(x / kBlock, y / kBlock));
  ImageWidget cover(blocks, Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
  cover.setGeometry(0, 0, kScreenWidth, kScreenHeight);
  cover.show();
  cover.raise();
  ASSERT_TRUE(waitUntil([&] { return cover.painted; }));
  TCapture grab;
  grab.SetShowCursor(false);
  TBitmap shown;
  ASSERT_TRUE(waitUntil([&] {
    grab.Capture(shown, TRect{0, 0, kScreenWidth, kScreenHeight});
    // Screen pixel (1900, 1070) lies in block (15, 8), the bottom-right one.
    return (pixelAt(shown.Pixels.get(), shown.Stride, 1900, 1070) & 0xffffff) ==
           (blockColour(15, 8) & 0xffffff);
  })) << "the blocks never showed";

  // The names listed before the capture let the new PDF be told apart from older ones.
  const QStringList before = QDir(out).entryList({"*.pdf"}, QDir::Files);
  capture(kPrinter);
  QString pdf;
  // Printed once the file is there and the print server has no job left.
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const QString& name : QDir(out).entryList({"*.pdf"}, QDir::Files))
          if (!before.contains(name)) pdf = QDir(out).filePath(name);
        if (pdf.isEmpty()) return false;
        // lpstat -o lists the jobs still queued; when it fails to run, the wait simply goes on.
        const auto jobs = outputOf(QStringLiteral("lpstat"), {QStringLiteral("-o")});
        return jobs && jobs->trimmed().isEmpty();
      },
      60000))
      << "no printed PDF in " << out.toStdString();

  // The page as Ghostscript draws it at 100 pixels an inch.
  QTemporaryDir pages;
  ASSERT_TRUE(outputOf(QStringLiteral("gs"),
                       {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r100",
                        "-sOutputFile=" + pages.filePath("page-%d.png"), pdf}))
      << "Ghostscript cannot read " << pdf.toStdString();
  // The capture must fit on a single page.
  ASSERT_EQ(QDir(pages.path()).entryList({"page-*.png"}, QDir::Files).size(), 1) << "one page";
  const QImage page = QImage(pages.filePath("page-1.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(page.isNull());

  // Where the picture lies on the white page, and how large a screen pixel is there.
  QRect printed;
  // Any pixel with a channel below 240 counts as print; every block has blue 210 or 60, so no
  // block is taken for paper.
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (qMin(qRed(page.pixel(x, y)), qMin(qGreen(page.pixel(x, y)), qBlue(page.pixel(x, y)))) <
          240)
        printed |= QRect(x, y, 1, 1);
  ASSERT_FALSE(printed.isEmpty()) << "the page is blank";
  // Scale comes from the height, so all nine rows must be printed; a printed height of 540 gives
  // 0.5 page pixels a screen pixel and blocks of 60.
  const double scale = printed.height() / double(kScreenHeight);

  // Each block that lies wholly on the page, sampled around its middle.
  int compared = 0;
  for (int row = 0; row < kScreenHeight / kBlock; ++row) {
    for (int column = 0; column < kScreenWidth / kBlock; ++column) {
      // Columns cut off at the printed right edge end the row instead of being sampled.
      if (printed.left() + (column + 1) * kBlock * scale > printed.right()) break;
      // At scale 0.5, column 2 is sampled at left + int(2.5 * 60) = left + 150.
      const int cx = printed.left() + int((column + 0.5) * kBlock * scale);
      const int cy = printed.top() + int((row + 0.5) * kBlock * scale);
      // A 5 x 5 average of 25 pixels smooths printer dithering around the block's middle.
      int sum[3] = {};
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const QRgb p = page.pixel(cx + dx, cy + dy);
          sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
        }
      const QRgb want = blockColour(column, row);
      const int got[3] = {sum[0] / 25, sum[1] / 25, sum[2] / 25};
      EXPECT_TRUE(std::abs(got[0] - qRed(want)) <= 8 && std::abs(got[1] - qGreen(want)) <= 8 &&
                  std::abs(got[2] - qBlue(want)) <= 8)
          << "block " << column << "," << row << " is printed as " << got[0] << "," << got[1] << ","
          << got[2] << ", not " << qRed(want) << "," << qGreen(want) << "," << qBlue(want);
      ++compared;
    }
  }
  // Three columns of nine rows means at least 27 blocks compared.
  EXPECT_GE(compared, 3 * kScreenHeight / kBlock)
      << "the page shows fewer than three columns of blocks, at " << scale
      << " page pixels a screen pixel";
}

TEST_F(ControllerTest, AMissingSaveFolderIsReportedAndTheNextCaptureWorks) {
  window->SetSaveFolder(folder.filePath("missing"));
  Controls(*window).ChkSaveTo->setCurrentIndex(kPNG);
  // As a hotkey press arrives: through the event loop, where unhandled errors are shown.
  QTimer::singleShot(0, window.get(), [this] { window->Session().Press(); });
  ASSERT_TRUE(waitUntil([] { return shownMessage() != nullptr; }));
  EXPECT_EQ(shownMessage()->text(),
            SaveFailedText(folder.filePath("missing/P-001.png"),
                           std::make_error_code(std::errc::no_such_file_or_directory)));
  EXPECT_EQ(window->Session().Status(), stIdle);
  // Nothing may be written into the save folder, hidden files included.
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

  window->SetSaveFolder(folder.path());
  capture(kPNG);
  // The failed capture still leaves the next file named P-001.
  EXPECT_TRUE(QFile::exists(file("P-001.png")));
}

TEST_F(ControllerTest, RecordingAWindowIsRefusedWithAMessage) {
  // Area index 2 with the MP4 target is refused before anything is written; the message is already
  // visible when Press returns.
  Controls(*window).ChkArea->setCurrentIndex(2);
  capture(kMP4);
  ASSERT_NE(shownMessage(), nullptr);
  EXPECT_EQ(shownMessage()->text(), QStringLiteral("지원하지 않는 캡쳐영역입니다."));
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
