#include "webengine/WebView.h"

#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QLayout>
#include <QOpenGLContext>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <memory>
#include <utility>

#include "capture/WebFrame.h"

// Qt's own hook for the context its GL users share; exported by Qt GUI, declared only in
// its private headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace {

// How long a capture waits for the page at its new size. A page that never paints
// (its window minimised) is taken as it stands after it.
constexpr int kPaintTimeoutMs = 10000;
constexpr int kScriptTimeoutMs = 5000;
// A frame of the page at its new size follows the page's report within a frame or two.
constexpr int kStandInMs = 500;

// The sizes a capture reads. The frame scan stops at the first frame that refuses access
// (another site), keeping what it found before.
const QString kMeasureScript = QStringLiteral(R"(
(function () {
  var d = document, b = d.body, r = d.documentElement;
  if (!b || !r) return null;
  var frames = [];
  try {
    for (var i = 0; i < window.frames.length; i++) {
      var e = window.frames[i].document.documentElement;
      frames.push([e.scrollWidth, e.scrollHeight]);
    }
  } catch (error) {}
  return [b.scrollWidth, b.scrollHeight, r.scrollWidth, r.scrollHeight, r.clientWidth,
          r.clientHeight, frames];
})())");

// Marks the page once it has been laid out in the given view size and the engine has
// begun two more frames after that: by then the first frame at that size has been drawn.
const QString kWaitScript = QStringLiteral(R"(
(function (w, h) {
  var state = window.__pictaroPainted = {done: false};
  function tick(n) {
    if (window.__pictaroPainted !== state) return;
    if (Math.round(innerWidth * devicePixelRatio) < w || Math.round(innerHeight * devicePixelRatio) < h) n = 0;
    else if (n >= 2) { state.done = true; return; }
    requestAnimationFrame(function () { tick(n + 1); });
  }
  requestAnimationFrame(function () { tick(0); });
})(%1, %2))");

// Scrolls back to where the user was once the view has its own size again.
const QString kRestoreScript = QStringLiteral(R"(
(function (w, h, x, y) {
  var tries = 0;
  function back() {
    if (Math.round(innerWidth * devicePixelRatio) >= w && Math.round(innerHeight * devicePixelRatio) >= h && ++tries < 600)
      return requestAnimationFrame(back);
    window.scrollTo(x, y);
  }
  requestAnimationFrame(back);
})(%1, %2, %3, %4))");

int intAt(const QVariantList& list, int i) {
  return i < list.size() ? qRound(list.at(i).toDouble()) : 0;
}

}  // namespace

TWebView::TWebView(QWidget* Parent, TWebBrowserEvents Events)
    : QWebEngineView(Parent), FEvents(std::move(Events)) {
  setObjectName(QStringLiteral("WB"));
  connect(this, &QWebEngineView::titleChanged, this, [this](const QString& title) {
    if (FEvents.TitleChange) FEvents.TitleChange(title);
  });
  connect(this, &QWebEngineView::loadFinished, this, [this] {
    if (FEvents.DocumentComplete) FEvents.DocumentComplete();
  });
  const auto follow = [this](QWebEnginePage::WebAction action, int command) {
    QAction* item = pageAction(action);
    connect(item, &QAction::changed, this, [this, item, command] {
      if (FEvents.CommandStateChange) FEvents.CommandStateChange(command, item->isEnabled());
    });
  };
  follow(QWebEnginePage::Back, CSC_NAVIGATEBACK);
  follow(QWebEnginePage::Forward, CSC_NAVIGATEFORWARD);
}

void TWebView::Navigate(const QString& Address) {
  // Like a browser's address bar: "localhost:8000/x" or "example.org" are web addresses.
  load(QUrl::fromUserInput(Address));
}

QString TWebView::LocationURL() const { return url().toString(); }

std::optional<QVariant> TWebView::RunScript(const QString& Script, int TimeoutMs) {
  // The answer may come after the wait has given up: it then finds the state, not a
  // dead stack frame.
  struct State {
    std::optional<QVariant> result;
    QEventLoop loop;
  };
  auto state = std::make_shared<State>();
  QPointer<TWebView> self(this);
  page()->runJavaScript(Script, QWebEngineScript::ApplicationWorld,
                        [weak = std::weak_ptr<State>(state)](const QVariant& value) {
                          if (auto s = weak.lock()) {
                            s->result = value;
                            s->loop.quit();
                          }
                        });
  QTimer::singleShot(TimeoutMs, &state->loop, &QEventLoop::quit);
  state->loop.exec();
  if (!self) return std::nullopt;
  return state->result;
}

std::optional<TPageExtent> TWebView::Measure() {
  // A capture right after another one measures the page in the view's own size.
  PutBack();
  // A page still loading (its frames come after its title) is measured once it has
  // loaded, or once the wait is over: the capture shows the page the user asked for.
  QPointer<TWebView> self(this);
  const QDeadlineTimer loaded(kPaintTimeoutMs);
  while (self && !loaded.hasExpired()) {
    const auto state =
        RunScript(QStringLiteral("document.readyState"), static_cast<int>(loaded.remainingTime()));
    if (!state || state->toString() == QLatin1String("complete")) break;
    QEventLoop pause;
    QTimer::singleShot(20, &pause, &QEventLoop::quit);
    pause.exec();
  }
  if (!self) return std::nullopt;
  const auto answer = RunScript(kMeasureScript, kScriptTimeoutMs);
  if (!answer || answer->typeId() != QMetaType::QVariantList) return std::nullopt;
  const QVariantList values = answer->toList();
  if (values.size() < 7) return std::nullopt;
  // The page counts in its own pixels; a zoomed page shows them larger.
  const double zoom = zoomFactor();
  const auto px = [zoom](int css) { return qRound(css * zoom); };
  TPageExtent page;
  page.BodyWidth = px(intAt(values, 0));
  page.BodyHeight = px(intAt(values, 1));
  page.RootWidth = px(intAt(values, 2));
  page.RootHeight = px(intAt(values, 3));
  page.RootClientWidth = px(intAt(values, 4));
  page.RootClientHeight = px(intAt(values, 5));
  for (const QVariant& frame : values.at(6).toList()) {
    const QVariantList size = frame.toList();
    page.Frames.emplace_back(px(intAt(size, 0)), px(intAt(size, 1)));
  }
  return page;
}

void TWebView::WaitPainted(int Width, int Height) {
  QPointer<TWebView> self(this);
  const QDeadlineTimer deadline(kPaintTimeoutMs);
  const double ratio = devicePixelRatioF();
  RunScript(kWaitScript.arg(qRound(Width * ratio)).arg(qRound(Height * ratio)), kScriptTimeoutMs);
  while (self && !deadline.hasExpired()) {
    const auto done = RunScript(QStringLiteral("window.__pictaroPainted.done"),
                                static_cast<int>(deadline.remainingTime()));
    if (done && done->toBool()) return;
    QEventLoop pause;
    QTimer::singleShot(10, &pause, &QEventLoop::quit);
    pause.exec();
  }
}

QImage TWebView::GrabPainted(const QDeadlineTimer& Deadline, QSize Before) {
  QPointer<TWebView> self(this);
  auto* view = qobject_cast<QQuickWidget*>(focusProxy());
  if (!view) return grab().toImage();
  // The engine's frames reach the view on their own way, not with the script's answers:
  // its frame of the page at the new size may come after the page's report. Each time
  // the view takes a frame it synchronises its scene.
  int frames = 0;
  QMetaObject::Connection counter;
  if (view->quickWindow())
    counter = connect(
        view->quickWindow(), &QQuickWindow::afterSynchronizing, this, [&frames] { ++frames; },
        Qt::DirectConnection);
  const auto disconnect = qScopeGuard([&counter] { QObject::disconnect(counter); });
  const double ratio = devicePixelRatioF();
  const QColor background = page()->backgroundColor();
  bool waited = false;
  for (;;) {
    // Grabbing renders the view's scene once more, with the engine's latest frame in it.
    QImage image = view->grabFramebuffer();
    if (!self || !counter || Deadline.hasExpired() || image.isNull()) return image;
    const TWebFrame frame =
        image.format() != QImage::Format_ARGB32_Premultiplied
            ? TWebFrame::Whole
            : JudgeWebFrame(image.constBits(), static_cast<std::size_t>(image.bytesPerLine()),
                            image.width(), image.height(), qRound(Before.width() * ratio),
                            qRound(Before.height() * ratio), qPremultiply(background.rgba()));
    if (frame == TWebFrame::Whole || (frame == TWebFrame::Unsure && waited)) return image;
    // A frame that may stand in for the page is taken once the engine has had the time
    // for one more frame and sent none.
    const QDeadlineTimer next(frame == TWebFrame::Unsure
                                  ? std::min<qint64>(Deadline.remainingTime(), kStandInMs)
                                  : Deadline.remainingTime());
    waited = waited || frame == TWebFrame::Unsure;
    frames = 0;
    while (self && frames == 0 && !next.hasExpired()) {
      QEventLoop pause;
      QTimer::singleShot(5, &pause, &QEventLoop::quit);
      pause.exec();
    }
    if (!self) return {};
    if (frame == TWebFrame::Unsure && frames == 0) return image;
  }
}

void TWebView::PutBack() {
  if (const auto putBack = std::exchange(FPutBack, nullptr)) putBack();
}

void TWebView::Paint(int Width, int Height, TBitmap& Bitmap) {
  PutBack();
  QPointer<TWebView> self(this);
  const QDeadlineTimer deadline(kPaintTimeoutMs);
  const auto position =
      RunScript(QStringLiteral("[window.scrollX, window.scrollY]"), kScriptTimeoutMs);
  const QVariantList scroll = position ? position->toList() : QVariantList();
  QLayout* layout = parentWidget() ? parentWidget()->layout() : nullptr;
  const QRect home = geometry();
  // The scene behind the engine's frame is transparent while the view is as large as
  // the page (the engine's frames are opaque): a grab with transparent pixels at its
  // edges still holds a frame from before the resize. Set while the view is small, the
  // colour costs no render of the large scene.
  const QPointer<QQuickWidget> view = qobject_cast<QQuickWidget*>(focusProxy());
  const QPointer<QQuickWindow> scene = view ? view->quickWindow() : nullptr;
  const QColor clear = scene ? scene->color() : QColor();
  if (scene) scene->setColor(Qt::transparent);

  // The view leaves its window's layout for as long as it is as large as the page. It
  // goes back once the program is idle again, after the capture has been written: the
  // engine's new layout at the small size then does not take the processor from the
  // writer.
  if (layout) layout->setEnabled(false);
  FPutBack = [this, layout = QPointer<QLayout>(layout), home, scene, clear, scroll, Width, Height] {
    setGeometry(home);
    if (layout) {
      layout->setEnabled(true);
      layout->activate();
    }
    if (scene) scene->setColor(clear);
    if (scroll.size() == 2)
      page()->runJavaScript(kRestoreScript.arg(qRound(Width * devicePixelRatioF()))
                                .arg(qRound(Height * devicePixelRatioF()))
                                .arg(intAt(scroll, 0))
                                .arg(intAt(scroll, 1)),
                            QWebEngineScript::ApplicationWorld);
  };
  const auto putBack = qScopeGuard([&] {
    if (self) QTimer::singleShot(0, this, [this] { PutBack(); });
  });
  setGeometry(home.x(), home.y(), Width, Height);
  WaitPainted(Width, Height);
  if (!self) return;
  auto image = std::make_unique<QImage>(GrabPainted(deadline, home.size()));
  if (!self || image->isNull()) return;
  // A page that never painted at its size (its window minimised) is taken as it stands,
  // on the view's own colour.
  if (view && scene && image->format() == QImage::Format_ARGB32_Premultiplied &&
      JudgeWebFrame(image->constBits(), static_cast<std::size_t>(image->bytesPerLine()),
                    image->width(), image->height(), 0, 0, 0) == TWebFrame::Partial) {
    scene->setColor(clear);
    *image = view->grabFramebuffer();
    if (image->isNull()) return;
  }
  // The page is opaque: its pixels are B, G, R and a fourth byte either way.
  if (image->format() != QImage::Format_ARGB32_Premultiplied)
    *image = std::move(*image).convertToFormat(QImage::Format_RGB32);
  // The bitmap takes the grab's own memory: no copy of a picture that may be 250 MB.
  std::uint8_t* pixels = image->bits();
  const int width = image->width();
  const int height = image->height();
  const auto stride = static_cast<std::size_t>(image->bytesPerLine());
  Bitmap.Adopt(
      width, height, stride, pixels, [](void* Image) { delete static_cast<QImage*>(Image); },
      image.release());
}

// The module's entry point (see TCreateWebBrowser).
extern "C" Q_DECL_EXPORT TWebBrowser* PictaroCreateWebBrowser(QWidget* Parent,
                                                              const TWebBrowserEvents& Events) {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  // A frame is drawn only once every tile of it has been rasterised. Otherwise Chromium
  // draws a tall page blank at first and fills it in over the next seconds, and a capture
  // taken after the first frame at the page's size would keep the gaps.
  flags += " --run-all-compositor-stages-before-draw";
  // Chromium refuses to run as root inside its sandbox.
  if (geteuid() == 0) flags += " --no-sandbox";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  // Qt Quick's GPU path gives blank or black pages taller than 16384 pixels, its largest
  // texture; the software scene graph draws them whole. Qt takes the choice until the
  // first Quick window, and the engine makes none before this view.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  // The engine reads the shared GL context's format even when it draws in software, and
  // Qt makes that context at start only when told before the application object; this
  // module comes later. An uncreated context answers the engine without loading any GL.
  if (!qt_gl_global_share_context())
    qt_gl_set_global_share_context(new QOpenGLContext(QCoreApplication::instance()));
  return new TWebView(Parent, Events);
}
