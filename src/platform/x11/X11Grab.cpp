// Grabs of the root window: through a shared memory segment when the server can write
// into one, else through the socket; other pixel formats converted to B,G,R,X.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <limits>

#include "platform/x11/X11DesktopImpl.h"

namespace pictaro::platform {

void X11Desktop::Impl::dropSegment() {
  if (!memory) return;
  if (alive()) {
    xcb_shm_detach(c, segment);
    xcb_flush(c);
  }
  shmdt(memory);
  memory = nullptr;
  memorySize = 0;
}

// One pixel read both ways must come out the same.
bool X11Desktop::Impl::writesInto(xcb_shm_seg_t seg, std::uint8_t* address) {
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

bool X11Desktop::Impl::reserve(std::size_t size) {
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

namespace {

std::runtime_error grabFailed(const xcb_generic_error_t* error) {
  return std::runtime_error("The screen could not be read (X error " +
                            std::to_string(error ? error->error_code : 0) + ")");
}
}  // namespace

ScreenPixels X11Desktop::grab(const ScreenBox& area) {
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
    if (now != d.rootBox && attempt == 0) {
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

std::optional<std::uint32_t> X11Desktop::pixel(int x, int y) {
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

}  // namespace pictaro::platform
