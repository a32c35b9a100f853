#include "capture/Size.h"

TFrmSize* FrmSize = nullptr;

TFrmSize::TFrmSize(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("영역크기 설정"));
}
