#pragma once

#include <QWidget>

class TFrmIExplorer : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmIExplorer(QWidget* parent = nullptr);
};

extern TFrmIExplorer* FrmIExplorer;
