#include "platform/x11/WindowManager.h"

#include <algorithm>
#include <initializer_list>

#include "platform/x11/Xcb.h"

namespace pictaro::platform {

namespace {

// A request to the window manager about one window: a client message to the root, as
// EWMH has it.
void askWindowManager(std::uint32_t window, const char* type,
                      std::initializer_list<std::uint32_t> data) {
  xcb_connection_t* c = xcbConnection();
  if (!c || !window) return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = internAtom(c, type);
  std::copy(data.begin(), data.end(), event.data.data32);
  xcb_send_event(c, 0, rootWindow(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

}  // namespace

void activateWindow(std::uint32_t window) {
  // Source indication 2: a pager.
  askWindowManager(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME});
}

void cancelMoveResize(std::uint32_t window) {
  // Direction 11 is _NET_WM_MOVERESIZE_CANCEL; source indication 1: an application.
  askWindowManager(window, "_NET_WM_MOVERESIZE", {0, 0, 11, 0, 1});
}

std::uint32_t activeWindow() {
  xcb_connection_t* c = xcbConnection();
  if (!c) return 0;
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c,
      xcb_get_property(c, 0, rootWindow(c), internAtom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0,
                       1),
      nullptr));
  if (!reply || xcb_get_property_value_length(reply.get()) < 4) return 0;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

std::optional<ScreenBox> windowGeometry(std::uint32_t window) {
  xcb_connection_t* c = xcbConnection();
  if (!c || !window) return std::nullopt;
  // Both questions at once: one round trip.
  const auto geometryCookie = xcb_get_geometry(c, window);
  const auto positionCookie = xcb_translate_coordinates(c, window, rootWindow(c), 0, 0);
  xcb_generic_error_t* error = nullptr;
  XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, &error));
  std::free(error);
  error = nullptr;
  XcbReply<xcb_translate_coordinates_reply_t> position(
      xcb_translate_coordinates_reply(c, positionCookie, &error));
  std::free(error);
  if (!geometry || !position) return std::nullopt;
  return ScreenBox{position->dst_x, position->dst_y, geometry->width, geometry->height};
}

std::uint32_t windowAtPointer() {
  xcb_connection_t* c = xcbConnection();
  if (!c) return 0;
  xcb_window_t window = rootWindow(c);
  xcb_window_t found = 0;
  // Each query names the child of the queried window that holds the pointer; descend
  // until there is none.
  for (int depth = 0; depth < 64; ++depth) {
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr));
    if (!reply || reply->child == XCB_WINDOW_NONE) break;
    window = found = reply->child;
  }
  return found;
}

}  // namespace pictaro::platform
