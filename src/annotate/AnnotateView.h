#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

#include "capture/ScreenMap.h"

class QPainter;
class TFrmAnnotate;

// One monitor's full-screen window of the overlay: shows its part of the picture and hands
// the input on, in the picture's pixels.
class TAnnotateView : public QWidget {
 public:
  // Pointer: where the pointer is, in physical screen pixels (see TOverlayHooks), or empty.
  TAnnotateView(TFrmAnnotate& Overlay, const TScreenScale& Screen, const QPoint& Origin,
                bool Placed, std::function<std::optional<QPoint>()> Pointer);

  // Shows the window over its monitor, also again after the file name dialog.
  void Reveal();
  // Takes the keys: the window grabs them where the desktop lets a program do so, else it
  // asks for the focus, which the compositor gives as it sees fit (a click gives it).
  void TakeKeys();
  void LeaveKeys();

  // The part of the picture this window shows.
  const QRect& PictureArea() const { return FPicture; }
  QRectF ToLocal(const QRect& Picture) const;
  void UpdatePicture(const QRect& Picture);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override { mousePressEvent(Event); }
  void keyPressEvent(QKeyEvent* Event) override;
  void inputMethodEvent(QInputMethodEvent* Event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;
  // Tab must reach the overlay as a key, not move the focus.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  QPoint ToPicture(const QPointF& Local) const;
  QPoint PictureAt(const QMouseEvent* Event) const;
  void PaintPicture(QPaintEvent* Event);
  bool ShowsMagnifier() const;
  QRect MagnifierRect() const;
  void PaintMagnifier(QPainter& Painter);

  TFrmAnnotate& FOverlay;
  double FRatio;
  QPoint FOrigin;
  QRect FPicture;
  bool FPlaced;
  std::function<std::optional<QPoint>()> FPointer;
  bool FPainted = false;
};
