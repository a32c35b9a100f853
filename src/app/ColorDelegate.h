#pragma once

#include <QStyledItemDelegate>

// How the list of picked colours draws an entry: its text in black on
// white, or in white on light blue when selected, and left of it a black-framed swatch
// of the colour the text names, the same in both states. Each entry is 15 pixels high at
// 96 pixels per inch.
class TColorDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};
