#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "capture/Bitmap.h"

class QWidget;

// A page's extents as the web page capture reads them, in the view's pixels.
struct TPageExtent {
  // The body's scroll size.
  int BodyWidth = 0;
  int BodyHeight = 0;
  // The root element's scroll size and its client size: the root scrolls the page when
  // its scroll size is larger than what it shows.
  int RootWidth = 0;
  int RootHeight = 0;
  int RootClientWidth = 0;
  int RootClientHeight = 0;
  // The root scroll sizes of the page's frames, in order, up to the first frame whose
  // document could not be read (a frame from another site).
  std::vector<std::pair<int, int>> Frames;
};

// Command numbers of CommandStateChange, as the browser reports them.
inline constexpr int CSC_NAVIGATEFORWARD = 1;
inline constexpr int CSC_NAVIGATEBACK = 2;

// What the browser control tells the window it sits in.
struct TWebBrowserEvents {
  std::function<void(const QString& Text)> TitleChange;
  // The top-level document finished loading.
  std::function<void()> DocumentComplete;
  std::function<void(int Command, bool Enable)> CommandStateChange;
};

// The browser control of the web page window. Its engine is Chromium, which costs about a
// second and well over 100 MB to start, so it lives in a module of its own that is loaded
// only when a web page is first wanted (see LoadWebBrowser).
class TWebBrowser {
 public:
  virtual ~TWebBrowser() = default;

  // The widget that shows the page.
  virtual QWidget* Control() = 0;
  virtual void Navigate(const QString& Address) = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  // The top-level location; "about:blank" for the empty page.
  virtual QString LocationURL() const = 0;

  // Reads the page's extents; nullopt when the page has no body (an image, a document of
  // another kind) or cannot be read.
  virtual std::optional<TPageExtent> Measure() = 0;
  // Lays the page out in a Width x Height view, waits until it has been painted at that
  // size (bounded), and gives Bitmap the view's picture at 32 bits per pixel. The control
  // goes back where its window lays it out once the program is idle again (or at the next
  // Measure or Paint). On a failure Bitmap keeps what it has.
  virtual void Paint(int Width, int Height, TBitmap& Bitmap) = 0;
};

// The module's one entry point: makes the control as a child of Parent, which owns it.
using TCreateWebBrowser = TWebBrowser* (*)(QWidget* Parent, const TWebBrowserEvents& Events);
inline constexpr char kCreateWebBrowserSymbol[] = "PictaroCreateWebBrowser";
