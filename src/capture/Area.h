#pragma once

#include <QWidget>

class TFrmArea : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmArea(QWidget* parent = nullptr);
};

extern TFrmArea* FrmArea;
