#pragma once

#include <QWidget>

class TFrmHotKey : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmHotKey(QWidget* parent = nullptr);
};

extern TFrmHotKey* FrmHotKey;
