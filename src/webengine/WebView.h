#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QPointer>
#include <QVariant>
#include <QWebEngineView>
#include <functional>
#include <optional>

#include "capture/WebBrowser.h"

// The browser control on Qt WebEngine.
class TWebView final : public QWebEngineView, public TWebBrowser {
  Q_OBJECT
 public:
  TWebView(QWidget* Parent, TWebBrowserEvents Events);

  QWidget* Control() override { return this; }
  void Navigate(const QString& Address) override;
  void GoBack() override { back(); }
  void GoForward() override { forward(); }
  QString LocationURL() const override;
  std::optional<TPageExtent> Measure() override;
  void Paint(int Width, int Height, TBitmap& Bitmap) override;

 protected:
  // Pop-ups and links to new windows open nothing.
  QWebEngineView* createWindow(QWebEnginePage::WebWindowType) override { return nullptr; }

 private:
  // Runs Script in a world of its own, where the page's scripts cannot change what it
  // reads, and waits for its result while the program goes on; nullopt when there is none
  // within TimeoutMs or the view went away meanwhile.
  std::optional<QVariant> RunScript(const QString& Script, int TimeoutMs);
  // Waits until the page reports it has been laid out in a Width x Height view and
  // painted at that size, or until the time is up.
  void WaitPainted(int Width, int Height);
  // Renders the view's scene into an image once the engine's frame in it is the page drawn
  // at the view's size (see TWebFrame; Before is the view's size before it was made as
  // large as the page), or as it stands at the deadline.
  QImage GrabPainted(const QDeadlineTimer& Deadline, QSize Before);

  // Puts the view back where its window lays it out after a capture, if that is still
  // to be done.
  void PutBack();

  TWebBrowserEvents FEvents;
  std::function<void()> FPutBack;
};
