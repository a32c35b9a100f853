#pragma once

#include <QColor>
#include <QWidget>

// A filled square or circle, as the colour swatch and the recording light.
class TShape : public QWidget {
  Q_OBJECT
 public:
  enum Kind { Square, Circle };
  TShape(Kind Shape, QColor Fill, QWidget* Parent);
  void SetFill(QColor Fill);
  QColor Fill() const { return FFill; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  Kind FKind;
  QColor FFill;
};
