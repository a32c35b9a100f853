#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <functional>

class QTimer;
class TCapture;

// What the highlighter needs of the main window, handed over when it is made.
struct TLineHooks {
  // The capture area chosen now: the ring follows the active window or the control
  // under the pointer.
  std::function<int()> Area;
  // Finds the target's bounds; without one the ring stays where it is.
  TCapture* Grabber = nullptr;
  // Given the keyboard focus back, and outlined while the pointer rests on the ring.
  QWidget* MainWindow = nullptr;
};

// The window highlighter: a one-pixel ring of crawling black-and-white dashes, exactly
// one pixel outside the window or control that a capture of the chosen area would take
// now, so it never covers a pixel of that capture. It follows the target ten times a
// second while shown; the main window shows and closes it.
class TFrmLine : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmLine(TLineHooks Hooks = {}, QWidget* parent = nullptr);
  ~TFrmLine() override;

  // One tracking step: finds the target, moves the ring around it and redraws it whole.
  void TmrFollowTimer();

  QTimer* TmrFollow;

 protected:
  // Shown: the ring is placed at once and follows its target from then on.
  void showEvent(QShowEvent* Event) override;
  // Closed: the ring stops following.
  void closeEvent(QCloseEvent* Event) override;
  // Resized: the window's shape becomes the ring alone.
  void resizeEvent(QResizeEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  // The ring hands the keyboard focus back to the main window when it gets it.
  bool event(QEvent* Event) override;

 private:
  void FormActivate();

  // The ring as last drawn, in physical pixels; only its border is ever shown.
  QImage FBuffer;
  // The window's one-pixel border in its own logical pixels: its shape and all it paints.
  QRegion FRing;
  TLineHooks FHooks;
};
