#include "lib/MessageBox.h"

#include <QMessageBox>

void PrepareMessageBox(QMessageBox& Box, bool OnTop) {
  Box.setWindowRole(QStringLiteral("PictaroMessage"));
  if (OnTop) Box.setWindowFlag(Qt::WindowStaysOnTopHint);
  Box.setText(Box.text().replace(QLatin1Char('\r'), QLatin1Char('\n')));
}
