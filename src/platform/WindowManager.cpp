/*
 * Talks to the window manager through EWMH client messages on the root, to activate a window or
 * cancel a move or resize, and reads which window is active or lies under the pointer. Each call
 * uses Qt's xcb connection and does nothing, or returns 0, without one.
 */
#include "platform/WindowManager.h"

#include "platform/Xcb.h"

namespace pictaro::platform {

void activateWindow(std::uint32_t window) {
  xcb_connection_t* c = xcbConnection();
  if (!c || !window) return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = internAtom(c, "_NET_ACTIVE_WINDOW");
  event.data.data32[0] = 2;  // source indication: pager
  event.data.data32[1] = XCB_CURRENT_TIME;
  // Sent to the root with the substructure masks so the window manager, which selects them there,
  // receives it; propagate is off.
  xcb_send_event(c, 0, rootWindow(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  // xcb buffers requests; the flush sends the message now, not with some later request.
  xcb_flush(c);
}

void cancelMoveResize(std::uint32_t window) {
  xcb_connection_t* c = xcbConnection();
  if (!c || !window) return;
  // Value-initialised, so the pointer position and button words stay 0.
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = internAtom(c, "_NET_WM_MOVERESIZE");
  event.data.data32[2] = 11;  // _NET_WM_MOVERESIZE_CANCEL
  event.data.data32[4] = 1;   // source indication: application
  xcb_send_event(c, 0, rootWindow(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

std::uint32_t activeWindow() {
  xcb_connection_t* c = xcbConnection();
  if (!c) return 0;
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c,
      xcb_get_property(c, 0, rootWindow(c), internAtom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0,
                       1),
      nullptr));
  // 0 when the property is unset, holds no window, or the reply failed.
  if (!reply || xcb_get_property_value_length(reply.get()) < 4) return 0;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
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
