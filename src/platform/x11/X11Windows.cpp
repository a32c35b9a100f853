// Where a window shows on the root: its geometry, grown by the window manager's frame
// and shrunk by the shadows a client draws itself.
#include "platform/x11/WindowManager.h"
#include "platform/x11/X11DesktopImpl.h"

namespace pictaro::platform {

namespace {

struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
};
constexpr std::uint32_t kLargestExtent = 65535;

xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                      xcb_atom_t type, std::uint32_t length) {
  return xcb_get_property(c, 0, window, name, type, 0, length);
}

bool hasProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
  return reply && reply->type != XCB_ATOM_NONE;
}

Extents readExtents(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
  Extents e;
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 16) return e;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // Any program can write these: a value is held to what a window's size can be (X keeps
  // sizes in 16 bits) before any arithmetic is done with it.
  const auto held = [](std::uint32_t value) {
    return static_cast<int>(std::min<std::uint32_t>(value, kLargestExtent));
  };
  // Both properties order the four values left, right, top, bottom.
  e.left = held(v[0]);
  e.right = held(v[1]);
  e.top = held(v[2]);
  e.bottom = held(v[3]);
  return e;
}

xcb_window_t parentOf(xcb_connection_t* c, xcb_query_tree_cookie_t cookie) {
  XcbReply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, cookie, nullptr));
  return reply ? reply->parent : xcb_window_t{XCB_WINDOW_NONE};
}

}  // namespace

std::optional<ScreenBox> X11Desktop::windowArea(std::uint32_t window) {
  Impl& d = *impl_;
  xcb_connection_t* c = d.need();
  const auto geometryCookie = xcb_get_geometry(c, window);
  const auto translateCookie = xcb_translate_coordinates(c, window, d.root, 0, 0);
  const auto treeCookie = xcb_query_tree(c, window);
  const auto stateCookie = askProperty(c, window, d.wmState, XCB_GET_PROPERTY_TYPE_ANY, 0);
  const auto frameCookie = askProperty(c, window, d.frameExtents, XCB_ATOM_CARDINAL, 4);
  const auto gtkCookie = askProperty(c, window, d.gtkFrameExtents, XCB_ATOM_CARDINAL, 4);
  const auto rootCookie = xcb_get_geometry(c, d.root);

  xcb_generic_error_t* rawError = nullptr;
  XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, &rawError));
  XcbError geometryError(rawError);
  rawError = nullptr;
  XcbReply<xcb_translate_coordinates_reply_t> position(
      xcb_translate_coordinates_reply(c, translateCookie, &rawError));
  XcbError positionError(rawError);
  const xcb_window_t parent = parentOf(c, treeCookie);
  const bool managed = hasProperty(c, stateCookie);
  const Extents frame = readExtents(c, frameCookie);
  const Extents shadow = readExtents(c, gtkCookie);
  if (!geometry || !position) {  // gone (BadWindow) before or meanwhile
    xcb_discard_reply(c, rootCookie.sequence);
    return std::nullopt;
  }

  ScreenBox box{position->dst_x, position->dst_y, geometry->width, geometry->height};
  bool topLevel = managed || parent == d.root;
  if (!topLevel && parent != XCB_WINDOW_NONE) {
    // A client the window manager has reparented but not yet marked with WM_STATE: its
    // parent is a frame, a plain (not override-redirect) child of the root that is not
    // a client itself, and a window manager runs. Without one, the same shape is just a
    // top-level window with a child.
    const auto parentTree = xcb_query_tree(c, parent);
    const auto parentAttributes = xcb_get_window_attributes(c, parent);
    const auto parentState = askProperty(c, parent, d.wmState, XCB_GET_PROPERTY_TYPE_ANY, 0);
    const auto wmCheck = askProperty(c, d.root, d.supportingWmCheck, XCB_ATOM_WINDOW, 1);
    const xcb_window_t grandParent = parentOf(c, parentTree);
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, parentAttributes, nullptr));
    const bool parentIsClient = hasProperty(c, parentState);
    const bool wmRuns = hasProperty(c, wmCheck);
    topLevel = grandParent == d.root && attributes && !attributes->override_redirect &&
               !parentIsClient && wmRuns;
  }
  if (topLevel) {
    box.x += shadow.left - frame.left;
    box.y += shadow.top - frame.top;
    box.width = std::max(0, box.width + frame.left + frame.right - shadow.left - shadow.right);
    box.height = std::max(0, box.height + frame.top + frame.bottom - shadow.top - shadow.bottom);
  }
  // Only what lies on the screen can be shown or captured; nothing larger is ever
  // allocated for a window, whatever its properties claim.
  XcbReply<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(c, rootCookie, nullptr));
  if (root) box = intersect(box, {0, 0, root->width, root->height});
  return box;
}

std::uint32_t X11Desktop::activeWindow() { return platform::activeWindow(); }

std::uint32_t X11Desktop::windowAtPointer() { return platform::windowAtPointer(); }

std::optional<ScreenBox> X11Desktop::windowGeometry(std::uint32_t window) {
  return platform::windowGeometry(window);
}

}  // namespace pictaro::platform
