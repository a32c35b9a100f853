#include "app/ColorDelegate.h"

#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

#include "app/ColorText.h"
#include "lib/Scale.h"

void TColorDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                           const QModelIndex& Index) const {
  const double scale = Painter->device()->devicePixelRatioF();
  const auto S = [scale](int N) { return ScaleValueBy(N, scale); };
  const QString text = Index.data(Qt::DisplayRole).toString();
  const bool selected = Option.state & QStyle::State_Selected;
  const QRect& rect = Option.rect;

  Painter->save();
  Painter->fillRect(rect, selected ? QColor(51, 153, 255) : QColor(Qt::white));
  Painter->setPen(selected ? Qt::white : Qt::black);
  Painter->setFont(Option.font);
  Painter->setClipRect(rect);
  // Horizontal places count from the list's left edge, which is x 0 of the painter,
  // not from the entry's rectangle.
  Painter->drawText(
      QRectF(S(20) / scale, rect.top(), rect.right() + 1 - S(20) / scale, rect.height()),
      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  Painter->restore();

  // The swatch is laid out in device pixels, so that its frame is one pixel wide and its
  // margins are whole scaled pixels at any scale.
  Painter->save();
  Painter->setWorldTransform(QTransform::fromScale(1 / scale, 1 / scale), true);
  const int left = qRound(rect.left() * scale) + S(2);
  const int top = qRound(rect.top() * scale) + S(2);
  const int right = S(15);
  const int bottom = qRound((rect.top() + rect.height()) * scale) - S(2);
  // The frame runs along the rectangle's four edges, right and bottom included.
  Painter->fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), Qt::black);
  if (const auto colour = TextToColor(text))
    Painter->fillRect(QRect(QPoint(left + 1, top + 1), QPoint(right - 1, bottom - 1)),
                      QColor::fromRgb(*colour));
  Painter->restore();
}

QSize TColorDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  const double scale = Option.widget ? Option.widget->devicePixelRatioF() : 1.0;
  return {QStyledItemDelegate::sizeHint(Option, Index).width(),
          qRound(ScaleValueBy(15, scale) / scale)};
}
