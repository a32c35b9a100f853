#pragma once

// The one place where X replies get their owner. Only src/platform includes xcb headers.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

namespace pictaro::platform {

// xcb hands out replies (and the errors of checked requests) allocated with malloc.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The connection Qt holds when the application runs on xcb, else nullptr.
inline xcb_connection_t* xcbConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace pictaro::platform
