/*
 * A widget that paints a black-outlined square or circle in its fill colour; SetFill stores a new
 * colour and asks Qt for a repaint.
 */
#include "app/Shape.h"

#include <QPainter>

TShape::TShape(Kind Shape, QColor Fill, QWidget* Parent)
    : QWidget(Parent), FKind(Shape), FFill(Fill) {}

void TShape::SetFill(QColor Fill) {
  FFill = Fill;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, FKind == Circle);
  painter.setPen(Qt::black);
  painter.setBrush(FFill);
  // One pixel off the right and bottom, so that the one-pixel outline falls inside the widget.
  const QRect area = rect().adjusted(0, 0, -1, -1);
  if (FKind == Circle) {
    // A circle as large as the shape's smaller side, centred.
    const int side = std::min(area.width(), area.height());
    painter.drawEllipse(QRect(area.center().x() - side / 2, area.top(), side, side));
  } else {
    painter.drawRect(area);
  }
}
