#include "lib/Fit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QVariant>
#include <algorithm>

namespace {

const char* const kDesignGeometry = "_pictaro_design_geometry";

// A few pixels of air, so that a text never touches the edge it is clipped at.
constexpr int kAir = 4;

int textAdvance(const QWidget* Control, const QString& Text) {
  QString text = Text;
  text.remove(u'&');  // a mnemonic marker is not drawn
  int widest = 0;
  for (const QString& line : text.split(u'\n'))
    widest = std::max(widest, QFontMetrics(Control->font()).horizontalAdvance(line));
  return widest;
}

int pushButtonWidth(const QPushButton* Button) {
  QStyleOptionButton option;
  option.initFrom(Button);
  option.text = Button->text();
  // The style's frame and margin around the text, the same at every width.
  const QRect inner =
      Button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, Button);
  const int frame = Button->width() - inner.width();
  return textAdvance(Button, Button->text()) + frame + kAir;
}

int comboBoxWidth(const QComboBox* List) {
  QStyleOptionComboBox option;
  option.initFrom(List);
  option.editable = List->isEditable();
  option.frame = List->hasFrame();
  const QRect field = List->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, List);
  const int frame = List->width() - field.width();
  int widest = 0;
  for (int i = 0; i < List->count(); ++i)
    widest = std::max(widest, textAdvance(List, List->itemText(i)));
  return widest + frame + kAir;
}

}  // namespace

int TextWidth(const QWidget* Control) {
  if (const auto* label = qobject_cast<const QLabel*>(Control)) {
    if (label->wordWrap() || label->text().isEmpty()) return 0;
    const int frame = label->width() - label->contentsRect().width();
    const int indent = std::max(0, label->indent());
    return textAdvance(label, label->text()) + frame + 2 * label->margin() + indent + kAir;
  }
  if (const auto* button = qobject_cast<const QPushButton*>(Control)) {
    return button->text().isEmpty() ? 0 : pushButtonWidth(button);
  }
  if (qobject_cast<const QCheckBox*>(Control) || qobject_cast<const QRadioButton*>(Control))
    return Control->sizeHint().width() + kAir;
  if (const auto* list = qobject_cast<const QComboBox*>(Control)) return comboBoxWidth(list);
  if (const auto* group = qobject_cast<const QGroupBox*>(Control)) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxLabel, group);
    // The title sits in from the left edge by as much as it is given on the right.
    return 2 * std::max(0, label.left()) + textAdvance(group, group->title()) + kAir;
  }
  return 0;
}

QRect DesignGeometry(QWidget* Control) {
  const QVariant stored = Control->property(kDesignGeometry);
  if (stored.isValid()) return stored.toRect();
  Control->setProperty(kDesignGeometry, Control->geometry());
  return Control->geometry();
}

int FitRow(std::initializer_list<QWidget*> Row) {
  int grown = 0;
  for (QWidget* control : Row) {
    QRect place = DesignGeometry(control);
    place.translate(grown, 0);
    // The text is measured at the first width, which the style's margins are taken from.
    control->setGeometry(place);
    const int width = std::max(place.width(), TextWidth(control));
    grown += width - place.width();
    place.setWidth(width);
    control->setGeometry(place);
  }
  return grown;
}

void FitDropDown(QComboBox* List) {
  QAbstractItemView* view = List->view();
  int widest = 0;
  for (int i = 0; i < List->count(); ++i)
    widest = std::max(widest, textAdvance(view, List->itemText(i)));
  const int frame = 2 * view->frameWidth();
  const int scroll = List->count() > List->maxVisibleItems()
                         ? view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view)
                         : 0;
  view->setMinimumWidth(widest + frame + scroll + kAir + 2);
}

int TitleWidth(const QWidget* Window) {
  // Qt on X names a window after its title and the program, unless the title holds the
  // program's name already.
  QString title = Window->windowTitle();
  const QString program = QGuiApplication::applicationDisplayName();
  if (!program.isEmpty() && !title.contains(program)) title += QStringLiteral(" \u2014 ") + program;
  // Window managers draw titles in a bold face about the size of the interface's; the
  // icon, the three buttons and their spacing take about 80 pixels more.
  constexpr int kButtons = 80;
  QFont font = QApplication::font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(title) + kButtons;
}
