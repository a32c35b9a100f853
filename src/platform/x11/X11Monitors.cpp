// The monitors, as RandR 1.5 reports them, and the screens as Qt places windows on them.
#include <xcb/randr.h>

#include <QGuiApplication>
#include <QScreen>

#include "platform/x11/X11DesktopImpl.h"

namespace pictaro::platform {

std::vector<ScreenBox> X11Desktop::monitors() {
  Impl& d = *impl_;
  std::vector<ScreenBox> result;
  if (!d.c || !d.randrMonitors) return result;
  XcbReply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(d.c, xcb_randr_get_monitors(d.c, d.root, 1), nullptr));
  if (!reply) return result;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
       xcb_randr_monitor_info_next(&it)) {
    result.push_back({it.data->x, it.data->y, it.data->width, it.data->height});
  }
  return result;
}

std::vector<DisplayScreen> toolkitScreens() {
  std::vector<DisplayScreen> screens;
  if (!qGuiApp) return screens;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens()) {
    // Qt keeps a screen's native origin and scales its size.
    const QRect area = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    screens.push_back(
        {{area.x(), area.y(), qRound(area.width() * ratio), qRound(area.height() * ratio)},
         ratio,
         screen == primary});
  }
  return screens;
}

std::vector<DisplayScreen> X11Desktop::screens() { return toolkitScreens(); }

}  // namespace pictaro::platform
