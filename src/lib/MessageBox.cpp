#include "lib/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QWindow>

void KeepAboveOnTopWindows(QWidget* Window) {
  const QWidget* onTop = nullptr;
  for (const QWidget* other : QApplication::topLevelWidgets())
    if (other != Window && other->isVisible() &&
        other->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
      onTop = other;
  if (Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != (onTop != nullptr))
    Window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop != nullptr);
  // Window managers keep a dialog just above the window it belongs to: one that belongs to
  // an ordinary window would still go under the window that stays on top.
  const QWidget* owner = onTop                    ? onTop
                         : Window->parentWidget() ? Window->parentWidget()->window()
                                                  : nullptr;
  Window->winId();  // the native window, whose owner can then be named
  if (QWindow* handle = Window->windowHandle())
    handle->setTransientParent(owner ? owner->windowHandle() : nullptr);
}

void PrepareMessageBox(QMessageBox& Box, bool OnTop) {
  Box.setWindowRole(QStringLiteral("PictaroMessage"));
  KeepAboveOnTopWindows(&Box);
  if (OnTop) Box.setWindowFlag(Qt::WindowStaysOnTopHint);
  Box.setText(Box.text().replace(QLatin1Char('\r'), QLatin1Char('\n')));
}
