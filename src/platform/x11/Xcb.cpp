/*
 * Resolves atom names through a process-wide cache keyed by connection and name. Cached names are
 * read under the lock, the rest are requested together and awaited outside it, and each answered
 * atom is stored for later calls.
 */
#include "platform/x11/Xcb.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace pictaro::platform {

std::vector<xcb_atom_t> internAtoms(xcb_connection_t* c, std::initializer_list<const char*> names) {
  // Safe from any thread, as xcb itself is: a grabber need not live on the window's.
  static std::mutex mutex;
  static std::map<std::pair<xcb_connection_t*, std::string>, xcb_atom_t> known;
  std::vector<xcb_atom_t> atoms(names.size(), XCB_ATOM_NONE);
  std::vector<std::pair<std::size_t, xcb_intern_atom_cookie_t>> asked;
  {
    const std::lock_guard lock(mutex);
    std::size_t i = 0;
    for (const char* name : names) {
      if (const auto found = known.find({c, name}); found != known.end())
        atoms[i] = found->second;
      else
        asked.emplace_back(
            i, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
      ++i;
    }
  }
  for (const auto& [i, cookie] : asked) {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    // A name with no reply stays XCB_ATOM_NONE and is not cached, so a later call asks again.
    if (!reply) continue;
    atoms[i] = reply->atom;
    const std::lock_guard lock(mutex);
    // If another thread stored this name meanwhile, emplace keeps that entry.
    known.emplace(std::make_pair(c, std::string(names.begin()[i])), reply->atom);
  }
  return atoms;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) { return internAtoms(c, {name})[0]; }

}  // namespace pictaro::platform
