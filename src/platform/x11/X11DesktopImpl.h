#pragma once

// What the parts of the X11 screen reader share: the connection, the pixel layout, the
// shared memory segment and the atoms, set up once by the constructor in X11Desktop.cpp.
// Only X11Desktop.cpp and the X11*.cpp files beside it include this.
#include <xcb/shm.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/PixelFormat.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/Xcb.h"

namespace pictaro::platform {

using XcbError = XcbReply<xcb_generic_error_t>;

struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// The part of a that lies within b; empty when they do not meet.
inline ScreenBox intersect(const ScreenBox& a, const ScreenBox& b) {
  const int x0 = std::max(a.x, b.x);
  const int y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width);
  const int y1 = std::min(a.y + a.height, b.y + b.height);
  if (x0 >= x1 || y0 >= y1) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

struct X11Desktop::Impl {
  std::unique_ptr<xcb_connection_t, Disconnect> owned;
  bool allowSharedMemory = true;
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

  // The shared segment, in ScreenGrab.cpp.
  void dropSegment();
  // Whether the server writes into the memory at address: a server on another machine,
  // or in another IPC namespace, may have attached a segment of its own with the same id.
  bool writesInto(xcb_shm_seg_t seg, std::uint8_t* address);
  // Makes the segment hold at least size bytes; false when the server cannot share
  // memory with us (another machine, a refused attach).
  bool reserve(std::size_t size);
};

}  // namespace pictaro::platform
