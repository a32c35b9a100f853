// The overlay's drawing and finishing, without a desktop (Qt's offscreen platform):
// - a frame while drawing at 4K (3840x2160): one pointer move of a pen stroke, of a
//   rectangle being dragged, and of a pixelated block being dragged, each including the
//   repaint of what changed;
// - finish to file: the controller writing a 1200x800 selection with marks to PNG,
//   against the same-size region capture without marks, both from the same screen.
//
//   QT_QPA_PLATFORM=offscreen bench_annotate FOLDER
#include <QApplication>
#include <QDir>
#include <QImage>
#include <cstdio>
#include <memory>

#include "FakeDesktop.h"
#include "Timing.h"
#include "annotate/Overlay.h"
#include "app/Controller.h"
#include "capture/Capture.h"

namespace {

// A busy picture: no two neighbouring pixels alike.
std::shared_ptr<const QImage> picture(int Width, int Height) {
  auto image = std::make_shared<QImage>(Width, Height, QImage::Format_RGB32);
  for (int y = 0; y < Height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
    for (int x = 0; x < Width; ++x) row[x] = qRgb(x * 7 & 0xFF, y * 5 & 0xFF, (x ^ y) & 0xFF);
  }
  return image;
}

void report(const char* What, const Timing& Time) {
  std::printf("%-44s median %7.2f ms  p90 %7.2f ms\n", What, Time.median, Time.p90);
}

// One kind of drag at 4K: pointer moves of 6 pixels, each handled and painted.
Timing drawing(const std::shared_ptr<const QImage>& Frozen, TMarkKind Kind) {
  TFrmAnnotate overlay(Frozen, {0, 0}, {{TRect{0, 0, Frozen->width(), Frozen->height()}, 1.0}}, {});
  overlay.Show();
  QApplication::processEvents();
  overlay.Press({200, 200}, Qt::LeftButton);
  overlay.MoveTo({3600, 2000});
  overlay.Release({3600, 2000}, Qt::LeftButton);
  overlay.SetTool(Kind);
  QApplication::processEvents();
  int step = 0;
  overlay.Press({400, 400}, Qt::LeftButton);
  const Timing time = measure(200, [&] {
    ++step;
    overlay.MoveTo({400 + 6 * step, 400 + 4 * step + (step % 7) * 3});
    QApplication::processEvents();
  });
  overlay.Release({400 + 6 * step, 400 + 4 * step}, Qt::LeftButton);
  overlay.Finish(TOverlayResult::Cancelled);
  return time;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_annotate FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);

  const auto frozen4k = picture(3840, 2160);
  report("4K frame: pen stroke, one move", drawing(frozen4k, TMarkKind::Pen));
  report("4K frame: marker stroke, one move", drawing(frozen4k, TMarkKind::Marker));
  report("4K frame: rectangle drag, one move", drawing(frozen4k, TMarkKind::Rectangle));
  report("4K frame: pixelate drag, one move", drawing(frozen4k, TMarkKind::Pixelate));

  // Finish to file: the same 1200x800 part of a 1920x1080 screen.
  auto fake = std::make_unique<FakeDesktop>();
  fake->Root = {0, 0, 1920, 1080};
  fake->Monitors = {{0, 0, 1920, 1080}};
  TCapture grabber(std::move(fake));
  TControllerHooks hooks;
  const TRect region{300, 100, 1500, 900};
  hooks.Region = [region] { return std::optional<TRect>(region); };
  TCaptureController controller(grabber, hooks);
  const auto remove = [&folder](const TCaptureOutcome& Outcome) {
    QFile::remove(Outcome.Text);
    (void)folder;
  };
  TCaptureRequest request;
  request.Folder = folder;
  request.Cursor = false;
  request.Area = aRegion;
  report("region 1200x800 to PNG (no marks)",
         measure(20, [&] { remove(controller.Capture(request)); }));

  TCaptureRequest marked = request;
  marked.Area = aSelect;
  marked.Picture = controller.Freeze(false);
  marked.Selection = QRect(300, 100, 1200, 800);
  const auto add = [&marked](TMarkKind Kind, std::vector<QPoint> Points) {
    TMark mark;
    mark.Kind = Kind;
    mark.Points = std::move(Points);
    mark.Text = QStringLiteral("Hello 안녕 こんにちは Привет");
    mark.Number = 1;
    marked.Marks.push_back(mark);
  };
  add(TMarkKind::Rectangle, {{400, 200}, {700, 400}});
  add(TMarkKind::Arrow, {{800, 200}, {1000, 400}});
  add(TMarkKind::Text, {{400, 500}});
  add(TMarkKind::Step, {{1100, 300}});
  add(TMarkKind::Pixelate, {{800, 600}, {1200, 800}});
  add(TMarkKind::Pen, {{350, 850}, {500, 700}, {700, 880}, {900, 720}});
  report("selection 1200x800 with 6 marks to PNG",
         measure(20, [&] { remove(controller.Capture(marked)); }));
  return 0;
}
