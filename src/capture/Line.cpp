#include "capture/Line.h"

TFrmLine* FrmLine = nullptr;

TFrmLine::TFrmLine(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Pictaro"));
}
