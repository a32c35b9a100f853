/*
 * Sets up the X11 screen reader's shared state: it picks or opens a connection, finds the chosen
 * screen's root and pixel layout, and checks for MIT-SHM, XFixes and RandR. Every version query
 * and the atom lookups are sent before any reply is read. With shared memory it reserves a segment
 * large enough for the whole root. root reads the live root size, and another makes a reader of
 * its own on a separate connection. Without any display the constructor returns early, and need()
 * then throws.
 */
#include "platform/x11/X11Desktop.h"

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <cstdlib>

#include "platform/x11/X11DesktopImpl.h"

namespace pictaro::platform {

namespace {

const xcb_visualtype_t* findVisual(const xcb_screen_t* screen, xcb_visualid_t id) {
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
       xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
         xcb_visualtype_next(&visuals)) {
      // Searches the visuals of every allowed depth, because the root visual may sit under any of
      // them.
      if (visuals.data->visual_id == id) return visuals.data;
    }
  }
  return nullptr;
}

// How the server lays out the root window's pixels.
PixelLayout layoutOf(xcb_connection_t* c, const xcb_screen_t* screen) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  PixelLayout layout;
  layout.bitsPerPixel = 0;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
       xcb_format_next(&formats)) {
    // The loop does not stop at a match, so the last format of the root depth wins. With no match
    // bitsPerPixel stays 0.
    if (formats.data->depth == screen->root_depth) {
      layout.bitsPerPixel = formats.data->bits_per_pixel;
      layout.scanlinePad = formats.data->scanline_pad;
    }
  }
  layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  const xcb_visualtype_t* visual = findVisual(screen, screen->root_visual);
  const bool trueColour = visual && (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                     visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR);
  // Pseudo-colour and grey visuals get zero masks, which leaves LayoutProblem to report a screen
  // that cannot be read.
  layout.redMask = trueColour ? visual->red_mask : 0;
  layout.greenMask = trueColour ? visual->green_mask : 0;
  layout.blueMask = trueColour ? visual->blue_mask : 0;
  return layout;
}

bool extensionPresent(xcb_connection_t* c, xcb_extension_t* extension) {
  const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
  return data && data->present;
}

}  // namespace

bool displayReachable() {
  int screen = 0;
  // xcb_connect returns a connection object even on failure, and it must still be disconnected,
  // which the deleter does.
  const std::unique_ptr<xcb_connection_t, Disconnect> c(xcb_connect(nullptr, &screen));
  return xcb_connection_has_error(c.get()) == 0;
}

X11Desktop::X11Desktop(bool allowSharedMemory, bool ownConnection)
    : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.allowSharedMemory = allowSharedMemory;
  int screenNumber = 0;
  d.c = ownConnection ? nullptr : xcbConnection();
  if (d.c) {
    screenNumber = defaultScreenNumber();
  } else {
    d.owned.reset(xcb_connect(nullptr, &screenNumber));
    // Without a display (a unit test's offscreen main window) the object still exists;
    // what needs the screen then says why it cannot work. Qt's connection serves when
    // DISPLAY names no display Qt's does.
    if (xcb_connection_has_error(d.owned.get())) {
      d.owned.reset();
      // This fallback is for ownConnection only. Without it, Qt's connection was already found
      // absent, so c stays null.
      if (!ownConnection || !(d.c = xcbConnection())) return;
      screenNumber = defaultScreenNumber();
    } else {
      d.c = d.owned.get();
    }
  }
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(d.c));
  // Stops at the last screen: screen number 2 on a one-screen server reads screen 0.
  for (int i = 0; i < screenNumber && roots.rem > 1; ++i) xcb_screen_next(&roots);
  d.root = roots.data->root;
  d.layout = layoutOf(d.c, roots.data);
  d.formatError = LayoutProblem(d.layout);

  // All questions first, then the answers: one round trip's wait instead of several.
  const bool hasShm = extensionPresent(d.c, &xcb_shm_id);
  const bool hasXfixes = extensionPresent(d.c, &xcb_xfixes_id);
  const bool hasRandr = extensionPresent(d.c, &xcb_randr_id);
  xcb_shm_query_version_cookie_t shmCookie{};
  xcb_xfixes_query_version_cookie_t xfixesCookie{};
  xcb_randr_query_version_cookie_t randrCookie{};
  if (hasShm) shmCookie = xcb_shm_query_version(d.c);
  // XFixes and RandR answer only clients that told them which version they speak.
  if (hasXfixes) xfixesCookie = xcb_xfixes_query_version(d.c, 4, 0);
  if (hasRandr) randrCookie = xcb_randr_query_version(d.c, 1, 5);

  // The atoms are asked while the servers' versions are on their way.
  const auto atoms = internAtoms(
      d.c, {"WM_STATE", "_NET_FRAME_EXTENTS", "_GTK_FRAME_EXTENTS", "_NET_SUPPORTING_WM_CHECK"});
  d.wmState = atoms[0];
  d.frameExtents = atoms[1];
  d.gtkFrameExtents = atoms[2];
  d.supportingWmCheck = atoms[3];
  if (hasShm) {
    XcbReply<xcb_shm_query_version_reply_t> reply(
        xcb_shm_query_version_reply(d.c, shmCookie, nullptr));
    const char* off = std::getenv("PICTARO_NO_SHM");
    // A missing reply turns shared memory off, and so does PICTARO_NO_SHM set to any non-empty
    // value.
    d.shm = reply && allowSharedMemory && !(off && *off);
  }
  if (hasXfixes) {
    XcbReply<xcb_xfixes_query_version_reply_t> reply(
        xcb_xfixes_query_version_reply(d.c, xfixesCookie, nullptr));
    d.xfixes = reply && reply->major_version >= 1;
  }
  if (hasRandr) {
    XcbReply<xcb_randr_query_version_reply_t> reply(
        xcb_randr_query_version_reply(d.c, randrCookie, nullptr));
    // Monitor lists need RandR 1.5 or later, so 1.4 leaves randrMonitors false.
    d.randrMonitors = reply && (reply->major_version > 1 ||
                                (reply->major_version == 1 && reply->minor_version >= 5));
  }
  d.rootBox = {0, 0, roots.data->width_in_pixels, roots.data->height_in_pixels};
  // Room for a grab of the whole screen, the common case, from the start.
  if (d.shm)
    d.shm = d.reserve(d.layout.Stride(roots.data->width_in_pixels) * roots.data->height_in_pixels);
}

X11Desktop::~X11Desktop() { impl_->dropSegment(); }

bool X11Desktop::usesSharedMemory() const { return impl_->shm; }

std::unique_ptr<Desktop> X11Desktop::another() const {
  // Always asks for a connection of its own, whatever this reader uses.
  return std::make_unique<X11Desktop>(impl_->allowSharedMemory, true);
}

ScreenBox X11Desktop::root() {
  Impl& d = *impl_;
  d.need();
  // Asked from the server each time, not taken from rootBox, because RandR can resize the root
  // between grabs.
  XcbReply<xcb_get_geometry_reply_t> reply(
      xcb_get_geometry_reply(d.c, xcb_get_geometry(d.c, d.root), nullptr));
  if (!reply) throw std::runtime_error("The screen's size could not be read");
  return {0, 0, reply->width, reply->height};
}

}  // namespace pictaro::platform
