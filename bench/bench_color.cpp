// Cost of one tick of the colour picker's card: the pointer, one pixel under it, its
// text, and the swatch and label updated; on whatever display DISPLAY names, through
// Qt's own connection as in the program.
//
//   DISPLAY=:N bench_color [ticks]
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Timing.h"
#include "app/ColorText.h"
#include "app/Shape.h"
#include "capture/Capture.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  TCapture capture;
  QWidget card;
  TShape swatch(TShape::Square, Qt::white, &card);
  swatch.setGeometry(0, 0, 15, 15);
  QLabel label(QStringLiteral("FFFFFF"), &card);
  label.setGeometry(23, 0, 122, 15);
  card.resize(145, 15);
  card.show();
  QCoreApplication::processEvents();
  if (!capture.CursorPos() || !capture.GetPixel(0, 0)) {
    std::fprintf(stderr, "bench_color: the screen cannot be read\n");
    return 1;
  }

  std::printf("%d ticks (ms per tick)\n", count);
  std::printf("%-44s %8s %8s\n", "", "median", "p90");
  const auto report = [](const char* name, Timing t) {
    std::printf("%-44s %8.4f %8.4f\n", name, t.median, t.p90);
  };
  report("pointer + one pixel", measure(count, [&](int) {
           const auto p = capture.CursorPos();
           (void)capture.GetPixel(p->x, p->y);
         }));
  // The card changes on every tick here, as while the pointer moves over colours.
  const auto tick = [&](int i) {
    const auto p = capture.CursorPos();
    const std::uint32_t rgb = capture.GetPixel(p->x, p->y).value_or(0) ^ (i & 1);
    label.setText(ColorToText(rgb));
    swatch.SetFill(QColor::fromRgb(rgb));
  };
  report("tick, colour changing", measure(count, tick));
  report("tick, colour changing, card repainted", measure(count, [&](int i) {
           tick(i);
           QCoreApplication::processEvents();
         }));
  return 0;
}
