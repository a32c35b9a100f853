#pragma once

#include <QStyledItemDelegate>

// How the program's drop-down lists draw an item: the item's rectangle filled with the
// list's brush (the highlight for the selected item), the text one pixel in from its
// top-left corner, and a focus rectangle over the item when it has the focus.
class TListDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;
};
