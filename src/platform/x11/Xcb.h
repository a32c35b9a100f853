#pragma once

// The one place where X replies get their owner. Only src/platform/x11 includes xcb headers.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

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

// The atoms of names, XCB_ATOM_NONE for one the server does not answer. A server never
// changes an atom once made, so each name costs one round trip per connection, and the
// names not yet known are asked together; the highlighter asks ten times a second, also
// over slow remote links.
std::vector<xcb_atom_t> internAtoms(xcb_connection_t* c, std::initializer_list<const char*> names);
xcb_atom_t internAtom(xcb_connection_t* c, const char* name);

// The screen DISPLAY names (":0.1" is screen 1); Qt opens its connection the same way.
inline int defaultScreenNumber() {
  char* host = nullptr;
  int display = 0;
  int screen = 0;
  if (!xcb_parse_display(nullptr, &host, &display, &screen)) screen = 0;
  std::free(host);
  return screen;
}

// The root window of the screen the program runs on: the one DISPLAY names.
inline xcb_window_t rootWindow(xcb_connection_t* c) {
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = defaultScreenNumber(); i > 0 && roots.rem > 1; --i) xcb_screen_next(&roots);
  return roots.data->root;
}

}  // namespace pictaro::platform
