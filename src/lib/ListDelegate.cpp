/*
 * Paints each item itself: a fill in the highlight or base brush, then the display text on one
 * line, then, for the focused item, the application style's focus frame over it.
 */
#include "lib/ListDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

void TListDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const {
  const bool selected = Option.state & QStyle::State_Selected;
  const QPalette& palette = Option.palette;
  Painter->fillRect(Option.rect, selected ? palette.highlight() : palette.base());
  Painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
  Painter->setFont(Option.font);
  const QRect text = Option.rect.adjusted(1, 1, 0, 0);
  Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    Index.data(Qt::DisplayRole).toString());
  if (Option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    // Copies only the base QStyleOption part, rect and state included, so the focus frame takes
    // the item's rectangle.
    focus.QStyleOption::operator=(Option);
    focus.backgroundColor = selected ? palette.highlight().color() : palette.base().color();
    QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, Painter);
  }
}
