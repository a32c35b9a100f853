#pragma once

#include <QRect>
#include <initializer_list>

class QComboBox;
class QWidget;

// Windows are laid out at fixed places, at 96 pixels per inch, for their Korean texts;
// a longer translation or a wider font would be cut. These widen a control to its text
// and move what follows it in its row, in Qt's logical pixels, and are run again when
// the language changes, starting each time from the first layout.

// The width Control needs to show all of its text in its font and style: a label's or a
// button's text, a check box with its box, a combo box's longest item with its arrow.
// Controls without text need no more than they have.
int TextWidth(const QWidget* Control);

// The geometry Control was first laid out with; remembered by the first call.
QRect DesignGeometry(QWidget* Control);

// Lays Row out again from its first layout, left to right: each control as wide as its
// text needs, at least its first width, and moved right by as much as the controls
// before it grew. Returns how much wider the row became.
int FitRow(std::initializer_list<QWidget*> Row);

// Makes List's drop-down at least as wide as its longest item, a scroll bar included.
void FitDropDown(QComboBox* List);

// The width a framed window needs for the window manager to show its whole title beside
// its buttons; an estimate, since the title's font is the window manager's.
int TitleWidth(const QWidget* Window);
