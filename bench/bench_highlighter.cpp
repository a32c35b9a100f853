// The window highlighter's cost on the user-interface thread: one tick (find the window
// under the pointer, measure it, move and reshape the ring, redraw and flush it) for
// targets of several sizes, standing still and changing every tick; then the processor
// time the shown highlighter takes while the pointer rests.
// Run on a desktop of its own: it makes windows and moves the pointer.
//
//   DISPLAY=:N bench_highlighter [ticks]
#include <sys/resource.h>

#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "MainControls.h"
#include "app/Application.h"
#include "app/Pictaro.h"
#include "capture/Line.h"

namespace {

// A window of one colour that no window manager frames or moves.
class Panel : public QWidget {
 public:
  explicit Panel(const QRect& Geometry)
      : QWidget(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(Geometry);
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkCyan); }
};

void settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QGuiApplication::sync();
  }
}

double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Milliseconds of each tick, the pointer placed on one of the points in turn before it
// (outside the measured time). The tick's repaint and flush count: they are its work.
std::vector<double> measure(TFrmLine& Line, const std::vector<QPoint>& Points, int Ticks) {
  std::vector<double> ms;
  for (int i = 0; i < Ticks + 5; ++i) {
    const QPoint& point = Points[static_cast<std::size_t>(i) % Points.size()];
    if (QCursor::pos() != point) QCursor::setPos(point);
    QGuiApplication::sync();
    const auto start = std::chrono::steady_clock::now();
    Line.TmrFollowTimer();
    QCoreApplication::processEvents();
    const auto end = std::chrono::steady_clock::now();
    if (i >= 5) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms;
}

void report(const char* What, const std::vector<double>& Ms) {
  std::printf("%-44s median %.3f ms  p90 %.3f ms  max %.3f ms\n", What, Ms[Ms.size() / 2],
              Ms[Ms.size() * 9 / 10], Ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_SCALE_FACTOR", "1");
  // The main window reads and writes its settings: in a folder of the benchmark's own.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
  TPictaroApplication app(argc, argv);
  const int ticks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;

  TFrmPictaro main(QStringList{QStringLiteral("pictaro")});
  Controls(main).ChkArea->setCurrentIndex(3);
  Panel control(QRect(50, 60, 100, 20));
  Panel window(QRect(300, 200, 800, 600));
  Panel large(QRect(10, 10, 1900, 1060));
  large.lower();
  settle();

  QCursor::setPos(100, 70);
  settle();
  TFrmLine line;
  line.TmrFollow->stop();
  settle();

  report("tick, 100x20 control, pointer resting", measure(line, {{100, 70}}, ticks));
  report("tick, 800x600 window, pointer resting", measure(line, {{700, 500}}, ticks));
  report("tick, 1900x1060 window, pointer resting", measure(line, {{1500, 900}}, ticks));
  report("tick, target changes every tick",
         measure(line, {{100, 70}, {700, 500}, {1500, 900}}, ticks));

  // Shown and idle, as the user leaves it: the timer runs, the pointer rests on a window.
  QCursor::setPos(700, 500);
  settle();
  line.TmrFollow->start();
  constexpr int kIdleMs = 10000;
  QElapsedTimer wall;
  wall.start();
  const double before = processorSeconds();
  QTimer::singleShot(kIdleMs, &app, &QCoreApplication::quit);
  app.exec();
  const double used = processorSeconds() - before;
  std::printf("shown and idle for %.1f s: %.2f%% of one core\n", wall.elapsed() / 1000.0,
              100.0 * used / (wall.elapsed() / 1000.0));
  return 0;
}
