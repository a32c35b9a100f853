#pragma once

#include <QWidget>

class TFrmLine : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmLine(QWidget* parent = nullptr);
};

extern TFrmLine* FrmLine;
