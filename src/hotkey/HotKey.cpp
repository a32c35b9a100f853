#include "hotkey/HotKey.h"

TFrmHotKey* FrmHotKey = nullptr;

TFrmHotKey::TFrmHotKey(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("단축키 설정"));
}
