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
#include <cstring>
#include <memory>

// Qt's own hook for the context its GL users share; exported by Qt GUI, declared only in
// its private headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace {

// How long a capture waits for the page at its new size. A page that never paints
// (its window minimised) is taken as it stands after it.
constexpr int kPaintTimeoutMs = 10000;
constexpr int kScriptTimeoutMs = 5000;
// The engine's last frame follows the page's report within a frame or two.
constexpr int kLastFrameMs = 500;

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
  // The engine's frames reach the view on their own way, not with the script's answers:
  // the view takes one more frame from the engine after the page reports it painted.
  auto* view = qobject_cast<QQuickWidget*>(focusProxy());
  int frames = 0;
  QMetaObject::Connection counter;
  if (view && view->quickWindow())
    counter = connect(
        view->quickWindow(), &QQuickWindow::afterSynchronizing, this, [&frames] { ++frames; },
        Qt::DirectConnection);
  const auto disconnect = qScopeGuard([&counter] { QObject::disconnect(counter); });

  const double ratio = devicePixelRatioF();
  RunScript(kWaitScript.arg(qRound(Width * ratio)).arg(qRound(Height * ratio)), kScriptTimeoutMs);
  bool painted = false;
  while (self && !deadline.hasExpired()) {
    const auto done = RunScript(QStringLiteral("window.__pictaroPainted.done"),
                                static_cast<int>(deadline.remainingTime()));
    if (done && done->toBool()) {
      painted = true;
      break;
    }
    QEventLoop pause;
    QTimer::singleShot(10, &pause, &QEventLoop::quit);
    pause.exec();
  }
  if (!painted || !counter) return;
  frames = 0;
  const QDeadlineTimer lastFrame(std::min<qint64>(deadline.remainingTime(), kLastFrameMs));
  while (self && frames == 0 && !lastFrame.hasExpired()) {
    QEventLoop pause;
    QTimer::singleShot(5, &pause, &QEventLoop::quit);
    pause.exec();
  }
}

void TWebView::Paint(int Width, int Height, TBitmap& Bitmap) {
  QPointer<TWebView> self(this);
  const auto position =
      RunScript(QStringLiteral("[window.scrollX, window.scrollY]"), kScriptTimeoutMs);
  const QVariantList scroll = position ? position->toList() : QVariantList();
  QLayout* layout = parentWidget() ? parentWidget()->layout() : nullptr;
  const QRect home = geometry();

  // The view leaves its window's layout for as long as it is as large as the page.
  if (layout) layout->setEnabled(false);
  const auto restore = qScopeGuard([&] {
    if (!self) return;
    setGeometry(home);
    if (layout) {
      layout->setEnabled(true);
      layout->activate();
    }
    if (scroll.size() == 2)
      page()->runJavaScript(kRestoreScript.arg(qRound(Width * devicePixelRatioF()))
                                .arg(qRound(Height * devicePixelRatioF()))
                                .arg(intAt(scroll, 0))
                                .arg(intAt(scroll, 1)),
                            QWebEngineScript::ApplicationWorld);
  });
  setGeometry(home.x(), home.y(), Width, Height);
  WaitPainted(Width, Height);
  if (!self) return;

  // Grabbing renders the view's scene once more, with the engine's latest frame in it.
  auto* view = qobject_cast<QQuickWidget*>(focusProxy());
  QImage image = view ? view->grabFramebuffer() : grab().toImage();
  if (image.isNull()) return;
  // The page is opaque: its pixels are B, G, R and a fourth byte either way.
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = std::move(image).convertToFormat(QImage::Format_RGB32);
  Bitmap.SetSize(image.width(), image.height());
  const auto rowBytes = static_cast<std::size_t>(image.width()) * 4;
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(Bitmap.Row(y), image.constScanLine(y), rowBytes);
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
