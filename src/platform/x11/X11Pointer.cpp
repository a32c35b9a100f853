// The pointer's position and the cursor image (XFixes).
#include <xcb/xfixes.h>

#include "platform/x11/X11DesktopImpl.h"

namespace pictaro::platform {

// Position relative to the root window d.root, read in one blocking round trip; nullopt when there
// is no connection or no reply.
std::optional<ScreenPoint> X11Desktop::pointer() {
  Impl& d = *impl_;
  if (!d.c) return std::nullopt;
  XcbReply<xcb_query_pointer_reply_t> reply(
      xcb_query_pointer_reply(d.c, xcb_query_pointer(d.c, d.root), nullptr));
  if (!reply) return std::nullopt;
  return ScreenPoint{reply->root_x, reply->root_y};
}

// Fills image only once every check passes, so false leaves it unchanged; also false without
// XFixes.
bool X11Desktop::readCursor(CursorImage& image) {
  Impl& d = *impl_;
  if (!d.xfixes) return false;
  XcbReply<xcb_xfixes_get_cursor_image_reply_t> reply(
      xcb_xfixes_get_cursor_image_reply(d.c, xcb_xfixes_get_cursor_image(d.c), nullptr));
  if (!reply) return false;
  const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
  const auto count =
      static_cast<std::size_t>(xcb_xfixes_get_cursor_image_cursor_image_length(reply.get()));
  // A 32 x 32 cursor needs at least 1024 ARGB words; a shorter reply is refused.
  if (count < static_cast<std::size_t>(reply->width) * reply->height) return false;
  image.x = reply->x;
  image.y = reply->y;
  image.hotX = reply->xhot;
  image.hotY = reply->yhot;
  image.width = reply->width;
  image.height = reply->height;
  // Copies all count words, which may exceed width times height.
  image.argb.assign(pixels, pixels + count);
  return true;
}

}  // namespace pictaro::platform
