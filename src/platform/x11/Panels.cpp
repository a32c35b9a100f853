#include "platform/x11/Panels.h"

#include <algorithm>
#include <vector>

#include "platform/x11/Xcb.h"

namespace pictaro::platform {

namespace {

std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                     xcb_atom_t type, std::uint32_t most) {
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, most), nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

}  // namespace

int FreeBottom(const ScreenBox& Area) {
  const int areaBottom = Area.y + Area.height;
  xcb_connection_t* c = xcbConnection();
  if (!c) return areaBottom;
  const xcb_window_t root = rootWindow(c);
  XcbReply<xcb_get_geometry_reply_t> rootGeometry(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr));
  if (!rootGeometry) return areaBottom;
  const int rootHeight = rootGeometry->height;

  const xcb_atom_t partial = internAtom(c, "_NET_WM_STRUT_PARTIAL");
  const xcb_atom_t strut = internAtom(c, "_NET_WM_STRUT");
  int bottom = areaBottom;
  for (const std::uint32_t client :
       cardinals(c, root, internAtom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096)) {
    // left, right, top, bottom, then each edge's start and end: the bottom edge's columns
    // come last. The older form reserves the whole edge.
    std::vector<std::uint32_t> values = cardinals(c, client, partial, XCB_ATOM_CARDINAL, 12);
    int reserved = 0, startX = 0, endX = 0;
    if (values.size() == 12) {
      reserved = static_cast<int>(values[3]);
      startX = static_cast<int>(values[10]);
      endX = static_cast<int>(values[11]);
    } else if (values = cardinals(c, client, strut, XCB_ATOM_CARDINAL, 4); values.size() == 4) {
      reserved = static_cast<int>(values[3]);
      startX = 0;
      endX = 0x7FFFFFFF;
    }
    if (reserved <= 0 || endX < Area.x || startX >= Area.x + Area.width) continue;
    bottom = std::min(bottom, rootHeight - reserved);
  }
  // A strut taller than the area is a panel's mistake, not a reason to leave the screen.
  return std::max(bottom, Area.y);
}

}  // namespace pictaro::platform
