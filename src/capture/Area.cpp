#include "capture/Area.h"

TFrmArea* FrmArea = nullptr;

TFrmArea::TFrmArea(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Pictaro"));
}
