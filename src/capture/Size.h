#pragma once

#include <QWidget>

class TFrmSize : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmSize(QWidget* parent = nullptr);
};

extern TFrmSize* FrmSize;
