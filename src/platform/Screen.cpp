#include "platform/Screen.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/PixelFormat.h"
#include "platform/Xcb.h"

namespace pictaro::platform {
namespace {

using XcbError = XcbReply<xcb_generic_error_t>;

struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

const xcb_visualtype_t* findVisual(const xcb_screen_t* screen, xcb_visualid_t id) {
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
       xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
         xcb_visualtype_next(&visuals)) {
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
    if (formats.data->depth == screen->root_depth) {
      layout.bitsPerPixel = formats.data->bits_per_pixel;
      layout.scanlinePad = formats.data->scanline_pad;
    }
  }
  layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  const xcb_visualtype_t* visual = findVisual(screen, screen->root_visual);
  const bool trueColour = visual && (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                     visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR);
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

struct Screen::Impl {
  std::unique_ptr<xcb_connection_t, Disconnect> owned;
  xcb_connection_t* c = nullptr;
  xcb_window_t root = XCB_WINDOW_NONE;
  PixelLayout layout;
  std::string formatError;
  ScreenBox rootBox;                    // as the last grab found it
  std::vector<std::uint8_t> converted;  // the last grab as B,G,R,X, when the screen is not

  bool shm = false;
  xcb_shm_seg_t segment = 0;
  std::uint8_t* memory = nullptr;
  std::size_t memorySize = 0;
  XcbReply<xcb_get_image_reply_t> image;  // the last plain grab

  bool xfixes = false;
  bool randrMonitors = false;
  xcb_atom_t wmState = XCB_ATOM_NONE;
  xcb_atom_t frameExtents = XCB_ATOM_NONE;
  xcb_atom_t gtkFrameExtents = XCB_ATOM_NONE;
  xcb_atom_t supportingWmCheck = XCB_ATOM_NONE;

  // Whether the connection can still be used: Qt's goes away with the application.
  bool alive() const { return owned || (c && xcbConnection() == c); }

  // The connection, for what cannot do without one.
  xcb_connection_t* need() const {
    if (!c) throw std::runtime_error("Cannot connect to the X display");
    return c;
  }

  void dropSegment() {
    if (!memory) return;
    if (alive()) {
      xcb_shm_detach(c, segment);
      xcb_flush(c);
    }
    shmdt(memory);
    memory = nullptr;
    memorySize = 0;
  }

  // Whether the server writes into the memory at address: a server on another machine,
  // or in another IPC namespace, may have attached a segment of its own with the same id.
  // One pixel read both ways must come out the same.
  bool writesInto(xcb_shm_seg_t seg, std::uint8_t* address) {
    const std::size_t bytes = static_cast<std::size_t>(std::max(1, layout.bitsPerPixel / 8));
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_get_image_reply_t> plain(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, 1, 1, ~0u), &rawError));
    XcbError plainError(rawError);
    if (!plain || static_cast<std::size_t>(xcb_get_image_data_length(plain.get())) < bytes)
      return false;
    const std::uint8_t* want = xcb_get_image_data(plain.get());
    for (std::size_t i = 0; i < bytes; ++i) address[i] = static_cast<std::uint8_t>(~want[i]);
    rawError = nullptr;
    XcbReply<xcb_shm_get_image_reply_t> shared(xcb_shm_get_image_reply(
        c, xcb_shm_get_image(c, root, 0, 0, 1, 1, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
        &rawError));
    XcbError sharedError(rawError);
    return shared && std::memcmp(address, want, bytes) == 0;
  }

  // Makes the segment hold at least size bytes; false when the server cannot share
  // memory with us (another machine, a refused attach).
  bool reserve(std::size_t size) {
    if (memory && memorySize >= size) return true;
    dropSegment();
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    XcbError error(xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 0)));
    // Marked for removal once both sides hold it, so that it vanishes with the last
    // detach even when the process dies.
    shmctl(id, IPC_RMID, nullptr);
    const bool attached = !error;
    if (!attached || !writesInto(seg, static_cast<std::uint8_t*>(address))) {
      if (attached) xcb_shm_detach(c, seg);
      shmdt(address);
      return false;
    }
    segment = seg;
    memory = static_cast<std::uint8_t*>(address);
    memorySize = size;
    return true;
  }
};

Screen::Screen(bool allowSharedMemory) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  int screenNumber = 0;
  d.c = xcbConnection();
  if (d.c) {
    screenNumber = defaultScreenNumber();
  } else {
    d.owned.reset(xcb_connect(nullptr, &screenNumber));
    // Without a display (a unit test's offscreen main window) the object still exists;
    // what needs the screen then says why it cannot work.
    if (xcb_connection_has_error(d.owned.get())) {
      d.owned.reset();
      return;
    }
    d.c = d.owned.get();
  }
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(d.c));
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
    d.randrMonitors = reply && (reply->major_version > 1 ||
                                (reply->major_version == 1 && reply->minor_version >= 5));
  }
  d.rootBox = {0, 0, roots.data->width_in_pixels, roots.data->height_in_pixels};
  // Room for a grab of the whole screen, the common case, from the start.
  if (d.shm)
    d.shm = d.reserve(d.layout.Stride(roots.data->width_in_pixels) * roots.data->height_in_pixels);
}

Screen::~Screen() { impl_->dropSegment(); }

bool Screen::usesSharedMemory() const { return impl_->shm; }

ScreenBox Screen::root() {
  Impl& d = *impl_;
  d.need();
  XcbReply<xcb_get_geometry_reply_t> reply(
      xcb_get_geometry_reply(d.c, xcb_get_geometry(d.c, d.root), nullptr));
  if (!reply) throw std::runtime_error("The screen's size could not be read");
  return {0, 0, reply->width, reply->height};
}

namespace {

ScreenBox intersect(const ScreenBox& a, const ScreenBox& b) {
  const int x0 = std::max(a.x, b.x);
  const int y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width);
  const int y1 = std::min(a.y + a.height, b.y + b.height);
  if (x0 >= x1 || y0 >= y1) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

bool operator==(const ScreenBox& a, const ScreenBox& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::runtime_error grabFailed(const xcb_generic_error_t* error) {
  return std::runtime_error("The screen could not be read (X error " +
                            std::to_string(error ? error->error_code : 0) + ")");
}

}  // namespace

ScreenPixels Screen::grab(const ScreenBox& area) {
  Impl& d = *impl_;
  d.need();
  if (!d.formatError.empty()) throw std::runtime_error(d.formatError);
  d.image.reset();
  // The root's size goes with the grab, not before it: one round trip instead of two.
  // Should the screen have been resized meanwhile, the grab used a stale size and is
  // made again with the new one.
  for (int attempt = 0;; ++attempt) {
    const auto rootCookie = xcb_get_geometry(d.c, d.root);
    const ScreenBox box = intersect(area, d.rootBox);
    const std::size_t stride = d.layout.Stride(box.width);
    const std::size_t size = stride * static_cast<std::size_t>(box.height);
    if (size > 0 && d.shm && !d.reserve(size))
      d.shm = false;  // the server no longer takes our segments; read through the socket
    const auto x = static_cast<std::int16_t>(box.x);
    const auto y = static_cast<std::int16_t>(box.y);
    const auto w = static_cast<std::uint16_t>(box.width);
    const auto h = static_cast<std::uint16_t>(box.height);
    xcb_shm_get_image_cookie_t shmCookie{};
    xcb_get_image_cookie_t plainCookie{};
    if (size > 0 && d.shm)
      shmCookie =
          xcb_shm_get_image(d.c, d.root, x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, d.segment, 0);
    else if (size > 0)
      plainCookie = xcb_get_image(d.c, XCB_IMAGE_FORMAT_Z_PIXMAP, d.root, x, y, w, h, ~0u);

    XcbReply<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(d.c, rootCookie, nullptr));
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_shm_get_image_reply_t> shared;
    if (shmCookie.sequence) shared.reset(xcb_shm_get_image_reply(d.c, shmCookie, &rawError));
    if (plainCookie.sequence) d.image.reset(xcb_get_image_reply(d.c, plainCookie, &rawError));
    XcbError error(rawError);
    if (!root) throw std::runtime_error("The screen's size could not be read");

    const ScreenBox now{0, 0, root->width, root->height};
    if (!(now == d.rootBox) && attempt == 0) {
      d.rootBox = now;
      d.image.reset();
      continue;
    }
    if (size == 0) return {box, nullptr, 0};
    const std::uint8_t* data = nullptr;
    if (shmCookie.sequence) {
      if (!shared) {
        // The server took the segment but cannot write into it (a remote display, another
        // IPC namespace): every grab goes through the socket from now on.
        d.dropSegment();
        d.shm = false;
        continue;
      }
      data = d.memory;
    } else {
      if (!d.image || static_cast<std::size_t>(xcb_get_image_data_length(d.image.get())) < size)
        throw grabFailed(error.get());
      data = xcb_get_image_data(d.image.get());
    }
    if (d.layout.IsBgrx()) return {box, data, stride};
    // 16-bit (5-6-5), 30-bit (10-10-10) and other true-colour screens: through the
    // visual's masks into the program's one format.
    const std::size_t bgrxStride = static_cast<std::size_t>(box.width) * 4;
    d.converted.resize(bgrxStride * static_cast<std::size_t>(box.height));
    ConvertToBgrx(d.layout, data, stride, box.width, box.height, d.converted.data(), bgrxStride);
    return {box, d.converted.data(), bgrxStride};
  }
}

std::optional<ScreenPoint> Screen::pointer() {
  Impl& d = *impl_;
  if (!d.c) return std::nullopt;
  XcbReply<xcb_query_pointer_reply_t> reply(
      xcb_query_pointer_reply(d.c, xcb_query_pointer(d.c, d.root), nullptr));
  if (!reply) return std::nullopt;
  return ScreenPoint{reply->root_x, reply->root_y};
}

std::optional<std::uint32_t> Screen::pixel(int x, int y) {
  Impl& d = *impl_;
  constexpr int kMin = std::numeric_limits<std::int16_t>::min();
  constexpr int kMax = std::numeric_limits<std::int16_t>::max();
  if (!d.c || !d.formatError.empty() || x < kMin || x > kMax || y < kMin || y > kMax)
    return std::nullopt;
  // A point off the root is refused with BadMatch; taking the error here keeps it out of
  // the event queue, where Qt would report it.
  xcb_generic_error_t* rawError = nullptr;
  XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
      d.c,
      xcb_get_image(d.c, XCB_IMAGE_FORMAT_Z_PIXMAP, d.root, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), 1, 1, ~0u),
      &rawError));
  XcbError error(rawError);
  if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) <
                    static_cast<std::size_t>(d.layout.bitsPerPixel / 8))
    return std::nullopt;
  return PixelToRgb(d.layout, xcb_get_image_data(reply.get()));
}

std::vector<ScreenBox> Screen::monitors() {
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

std::optional<ScreenBox> Screen::windowArea(std::uint32_t window) {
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

bool Screen::readCursor(CursorImage& image) {
  Impl& d = *impl_;
  if (!d.xfixes) return false;
  XcbReply<xcb_xfixes_get_cursor_image_reply_t> reply(
      xcb_xfixes_get_cursor_image_reply(d.c, xcb_xfixes_get_cursor_image(d.c), nullptr));
  if (!reply) return false;
  const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
  const auto count =
      static_cast<std::size_t>(xcb_xfixes_get_cursor_image_cursor_image_length(reply.get()));
  if (count < static_cast<std::size_t>(reply->width) * reply->height) return false;
  image.x = reply->x;
  image.y = reply->y;
  image.hotX = reply->xhot;
  image.hotY = reply->yhot;
  image.width = reply->width;
  image.height = reply->height;
  image.argb.assign(pixels, pixels + count);
  return true;
}

}  // namespace pictaro::platform
