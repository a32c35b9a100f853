// Shows an image over the whole screen, above every window, until it is killed: the
// screen content that the press-to-file comparison captures.
//
//   DISPLAY=:N bench_show IMAGE
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <cstdio>

namespace {

class Backdrop : public QWidget {
 public:
  explicit Backdrop(QImage image)
      : QWidget(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint),
        image_(std::move(image)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }

 private:
  QImage image_;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_SCALE_FACTOR", "1");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_show IMAGE\n");
    return 2;
  }
  const QImage image(QString::fromLocal8Bit(argv[1]));
  if (image.isNull()) {
    std::fprintf(stderr, "bench_show: cannot read %s\n", argv[1]);
    return 1;
  }
  Backdrop backdrop(image);
  backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
  backdrop.show();
  return app.exec();
}
