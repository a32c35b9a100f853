#include "capture/IExplorer.h"

TFrmIExplorer* FrmIExplorer = nullptr;

TFrmIExplorer::TFrmIExplorer(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Pictaro"));
}
