#include "lib/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

void KeepAboveOnTopWindows(QWidget* Window) {
  bool above = false;
  for (const QWidget* other : QApplication::topLevelWidgets())
    if (other != Window && other->isVisible() &&
        other->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
      above = true;
  if (Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != above)
    Window->setWindowFlag(Qt::WindowStaysOnTopHint, above);
}

void PrepareMessageBox(QMessageBox& Box, bool OnTop) {
  Box.setWindowRole(QStringLiteral("PictaroMessage"));
  if (OnTop)
    Box.setWindowFlag(Qt::WindowStaysOnTopHint);
  else
    KeepAboveOnTopWindows(&Box);
  Box.setText(Box.text().replace(QLatin1Char('\r'), QLatin1Char('\n')));
}
