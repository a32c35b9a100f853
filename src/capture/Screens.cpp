#include "capture/Screens.h"

#include <QGuiApplication>
#include <QScreen>

std::vector<TScreenScale> QtScreens() {
  std::vector<TScreenScale> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    // Qt keeps a screen's native origin and scales its size.
    const QRect area = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    screens.push_back({{area.x(), area.y(), area.x() + qRound(area.width() * ratio),
                        area.y() + qRound(area.height() * ratio)},
                       ratio});
  }
  return screens;
}
