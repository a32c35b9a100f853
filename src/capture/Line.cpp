#include "capture/Line.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "capture/Capture.h"
#include "capture/Dash.h"
#include "capture/Rect.h"
#include "capture/ScreenMap.h"
#include "capture/Screens.h"
#include "lib/UserAction.h"
#include "platform/x11/WindowManager.h"

namespace {

// The capture areas the ring follows.
constexpr int kActiveWindow = 2;
constexpr int kWindowControl = 3;

// Screen geometry comes in physical X pixels; Qt places widgets in logical ones, screen
// by screen.
QRect toLogical(const std::vector<TScreenScale>& Screens, const TRect& R) {
  const TRect logical = PhysicalRectToLogical(Screens, R);
  return {logical.Left, logical.Top, logical.Width(), logical.Height()};
}

QRegion ringOf(const QSize& Size) {
  const QRegion outer(0, 0, Size.width(), Size.height());
  return outer - QRegion(1, 1, Size.width() - 2, Size.height() - 2);
}

}  // namespace

// Bypassing the window manager: the ring must land on exact pixels, partly off the screen
// when the target is, and move ten times a second. A managed window may be placed,
// clamped to the screen, framed or animated by the window manager, and could be given
// the focus or listed in a task bar; an override-redirect window is none of that. The
// price is that the window manager keeps it above nothing, so each tick raises it.
TFrmLine::TFrmLine(TLineHooks Hooks, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint),
      FHooks(std::move(Hooks)) {
  setWindowTitle(QStringLiteral("Pictaro"));
  setWindowRole(QStringLiteral("TFrmLine"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_QuitOnClose, false);
  // Every pixel that shows is painted from the buffer.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(434, 338);

  TmrFollow = new QTimer(this);
  TmrFollow->setInterval(100);
  connect(TmrFollow, &QTimer::timeout, this,
          pictaro::TimerSlot([this] { TmrFollowTimer(); }, [this] { TmrFollow->stop(); }));

  // The dash pattern starts afresh, and the ring shows at once when its area is chosen.
  ResetDash();
  if (FHooks.Area && FHooks.Area() == kWindowControl) show();
}

TFrmLine::~TFrmLine() {}

void TFrmLine::TmrFollowTimer() {
  if (!FHooks.Area || !FHooks.Grabber) return;
  pictaro::platform::Desktop& desktop = FHooks.Grabber->Desktop();
  std::uint32_t target = 0;
  switch (FHooks.Area()) {
    case kActiveWindow:
      target = desktop.activeWindow();
      break;
    case kWindowControl:
      target = desktop.windowAtPointer();
      break;
    default:
      return;
  }
  // The ring itself is never worth outlining: while the pointer rests on it, the main
  // window is outlined instead.
  if (target == static_cast<std::uint32_t>(winId()) && FHooks.MainWindow)
    target = static_cast<std::uint32_t>(FHooks.MainWindow->winId());

  TRect R;
  try {
    R = FHooks.Grabber->HandleRect(target);
  } catch (const std::runtime_error&) {
    return;  // closed since it was found; the next tick finds what took its place
  }

  const TRect ring{R.Left - 1, R.Top - 1, R.Right + 1, R.Bottom + 1};
  setGeometry(toLogical(ScreenScales(desktop.screens()), ring));
  raise();
  const qreal ratio = devicePixelRatioF();

  if (FBuffer.width() != ring.Width() || FBuffer.height() != ring.Height())
    FBuffer = QImage(ring.Width(), ring.Height(), QImage::Format_RGB32);
  FBuffer.setDevicePixelRatio(ratio);
  TDashCanvas canvas{reinterpret_cast<std::uint32_t*>(FBuffer.bits()), FBuffer.bytesPerLine() / 4,
                     FBuffer.width(), FBuffer.height()};
  DrawDashRing(canvas);
  // The whole ring, every tick: whatever painted over it is repaired.
  update(FRing);
}

void TFrmLine::showEvent(QShowEvent*) {
  // The ring is in place when the window maps, not 100 ms later.
  TmrFollowTimer();
  TmrFollow->start();
}

void TFrmLine::closeEvent(QCloseEvent* Event) {
  TmrFollow->stop();
  Event->accept();
}

void TFrmLine::resizeEvent(QResizeEvent*) {
  // Only the ring shows and takes the mouse; the pointer inside reaches the
  // target, so following it goes on.
  FRing = ringOf(size());
  setMask(FRing);
}

void TFrmLine::paintEvent(QPaintEvent* Event) {
  QPainter painter(this);
  if (FBuffer.isNull()) {
    painter.fillRect(rect(), palette().color(QPalette::Button));
    return;
  }
  const qreal ratio = FBuffer.devicePixelRatio();
  for (const QRect& part : Event->region() & FRing) {
    const QRectF source(part.x() * ratio, part.y() * ratio, part.width() * ratio,
                        part.height() * ratio);
    painter.drawImage(QPointF(part.topLeft()), FBuffer, source);
  }
}

bool TFrmLine::event(QEvent* Event) {
  if (Event->type() == QEvent::WindowActivate) FormActivate();
  return QWidget::event(Event);
}

void TFrmLine::FormActivate() {
  // The ring must never keep the keyboard focus.
  if (FHooks.MainWindow && FHooks.MainWindow->isVisible())
    pictaro::platform::activateWindow(static_cast<std::uint32_t>(FHooks.MainWindow->winId()));
}
