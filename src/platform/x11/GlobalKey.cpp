/*
 * Holds one global key combination as a set of passive grabs on the X root, one per keycode and
 * lock-modifier state. registerKey turns a virtual-key code and modifier bits into a keysym and an
 * X mask, and grab sends one checked GrabKey per keycode and mask. nativeEventFilter then matches
 * key presses on Qt's connection against the stored keycodes and mask. A keyboard remapping makes
 * it release and grab again. ungrab works from the stored keycodes, modifiers_ and numLockMask_,
 * so it must run before any of them change.
 */
#include "platform/x11/GlobalKey.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <QCoreApplication>
#include <QtDebug>
#include <algorithm>
#include <cstring>

#include "platform/x11/Xcb.h"

namespace pictaro::platform {

// Wraps the keysym table so the header needs no xcb types; the deleter frees the table with the
// xcb call made for it.
struct GlobalKey::KeySymbols {
  struct Free {
    void operator()(xcb_key_symbols_t* p) const { xcb_key_symbols_free(p); }
  };
  std::unique_ptr<xcb_key_symbols_t, Free> table;
};

namespace {

// Every keycode that carries the keysym in any column of the keyboard mapping.
std::vector<xcb_keycode_t> keycodesOf(xcb_key_symbols_t* table, xcb_keysym_t keysym) {
  std::vector<xcb_keycode_t> found;
  // A keycode carries the keysym in more than one column (plain, shifted, other groups), so the
  // list can repeat a keycode; only the first is kept.
  XcbReply<xcb_keycode_t> list(xcb_key_symbols_get_keycode(table, keysym));
  for (const xcb_keycode_t* k = list.get(); k && *k != XCB_NO_SYMBOL; ++k)
    if (std::find(found.begin(), found.end(), *k) == found.end()) found.push_back(*k);
  return found;
}

// The ModN bit the keyboard's Num_Lock key sets; it varies with the keyboard mapping.
std::uint16_t numLockMask(xcb_connection_t* c, xcb_key_symbols_t* table) {
  const auto numLock = keycodesOf(table, XK_Num_Lock);
  if (numLock.empty()) return 0;
  XcbReply<xcb_get_modifier_mapping_reply_t> map(
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
  if (!map) return 0;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
  // The reply lists 8 rows, Shift to Mod5, of keycodes_per_modifier codes each. The row holding a
  // Num_Lock keycode gives the bit: a Num_Lock code in row 4 gives 1 << 4, Mod2.
  const int perModifier = map->keycodes_per_modifier;
  for (int mod = 0; mod < 8; ++mod)
    for (int i = 0; i < perModifier; ++i)
      if (std::find(numLock.begin(), numLock.end(), codes[mod * perModifier + i]) != numLock.end())
        return static_cast<std::uint16_t>(1u << mod);
  return 0;
}

// The grabbed modifier masks: the combination with each state of the lock modifiers.
std::vector<std::uint16_t> lockVariants(std::uint16_t modifiers, std::uint16_t numLock) {
  // With Control and Num Lock on Mod2 this gives 4 masks: Control, Control+Mod2, Control+Lock and
  // Control+Lock+Mod2. With no Num_Lock key, numLock is 0, the duplicates are skipped and 2
  // remain.
  std::vector<std::uint16_t> masks;
  for (const std::uint16_t lock : {std::uint16_t{0}, std::uint16_t{XCB_MOD_MASK_LOCK}})
    for (const std::uint16_t num : {std::uint16_t{0}, numLock})
      if (const std::uint16_t mask = modifiers | lock | num;
          std::find(masks.begin(), masks.end(), mask) == masks.end())
        masks.push_back(mask);
  return masks;
}

}  // namespace

// True only when Qt runs on xcb; another desktop would need another way to get global keys.
bool programGrabsKeys() { return xcbConnection() != nullptr; }

std::uint32_t keysymOfVirtualKey(std::uint16_t vk) {
  if (vk == 0x2C) return XK_Print;
  if (vk == 0x2E) return XK_Delete;
  // Lower-case keysyms: the grab is on the keycode, which carries both cases.
  if (vk >= 0x41 && vk <= 0x5A) return XK_a + (vk - 0x41);
  if (vk >= 0x30 && vk <= 0x39) return XK_0 + (vk - 0x30);
  if (vk >= 0x70 && vk <= 0x7B) return XK_F1 + (vk - 0x70);
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
  return 0;
}

std::uint16_t xModifierMask(unsigned modifiers) {
  std::uint16_t mask = 0;
  if (modifiers & ModShift) mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers & ModControl) mask |= XCB_MOD_MASK_CONTROL;
  // Alt is taken to be Mod1, as on most keyboard mappings.
  if (modifiers & ModAlt) mask |= XCB_MOD_MASK_1;
  return mask;
}

std::uint32_t internAtom(const char* name) {
  xcb_connection_t* c = xcbConnection();
  return c ? internAtom(c, name) : 0;
}

GlobalKey::GlobalKey(QObject* parent) : QObject(parent), symbols_(std::make_unique<KeySymbols>()) {
  // Without a connection the table stays empty, and grab then always fails.
  if (xcb_connection_t* c = xcbConnection()) symbols_->table.reset(xcb_key_symbols_alloc(c));
  // Without an application instance no X events reach the filter, so presses go unreported.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
}

// Releases the grabs while the connection still exists.
GlobalKey::~GlobalKey() { unregisterKey(); }

bool GlobalKey::registerKey(std::uint32_t id, std::uint16_t vk, unsigned modifiers) {
  // Runs before the fields are overwritten so the old grabs are released with the old keycodes and
  // masks.
  unregisterKey();
  id_ = id;
  vk_ = vk;
  modifiers_ = xModifierMask(modifiers);
  wanted_ = grab();
  return wanted_;
}

void GlobalKey::unregisterKey() {
  wanted_ = false;
  ungrab();
}

bool GlobalKey::grab() {
  xcb_connection_t* c = xcbConnection();
  const xcb_keysym_t keysym = keysymOfVirtualKey(vk_);
  if (!c || !symbols_->table || keysym == 0) return false;
  const auto keycodes = keycodesOf(symbols_->table.get(), keysym);
  if (keycodes.empty()) return false;

  // Read afresh at each grab, because a remapping can move Num Lock to another modifier.
  numLockMask_ = numLockMask(c, symbols_->table.get());
  const xcb_window_t root = rootWindow(c);
  // Every request goes out before any check waits, so there is one round trip in place of one for
  // each grab.
  std::vector<xcb_void_cookie_t> cookies;
  for (const xcb_keycode_t keycode : keycodes)
    for (const std::uint16_t mask : lockVariants(modifiers_, numLockMask_))
      cookies.push_back(xcb_grab_key_checked(c, 1, root, mask, keycode, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC));
  bool ok = true;
  for (const xcb_void_cookie_t cookie : cookies) {
    // BadAccess: another client holds this combination.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
    if (error) ok = false;
  }
  // Stored even on failure so ungrab can release the grabs that did succeed.
  keycodes_.assign(keycodes.begin(), keycodes.end());
  if (!ok) ungrab();  // releases only the grabs this client got
  return ok;
}

void GlobalKey::ungrab() {
  xcb_connection_t* c = xcbConnection();
  if (c && !keycodes_.empty()) {
    const xcb_window_t root = rootWindow(c);
    for (const std::uint8_t keycode : keycodes_)
      for (const std::uint16_t mask : lockVariants(modifiers_, numLockMask_))
        xcb_ungrab_key(c, keycode, root, mask);
    xcb_flush(c);
  }
  keycodes_.clear();
}

bool GlobalKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The high bit marks an event sent by another client; masking it also lets such presses match.
  switch (event->response_type & 0x7F) {
    case XCB_KEY_PRESS: {
      // A held key repeats as further presses; each one counts.
      auto* press = static_cast<xcb_key_press_event_t*>(message);
      if (keycodes_.empty() ||
          std::find(keycodes_.begin(), keycodes_.end(), press->detail) == keycodes_.end())
        return false;
      // The state also carries pointer buttons and the keyboard group above the low byte.
      const unsigned ignored = numLockMask_ | XCB_MOD_MASK_LOCK;
      // For example, Control with Num Lock on Mod2 gives state 0x14; clearing Mod2 and Lock leaves
      // 0x04, which matches Control.
      if ((press->state & 0xFF & ~ignored) != modifiers_) return false;
      emit pressed(id_);
      return true;
    }
    case XCB_MAPPING_NOTIFY: {
      auto* mapping = static_cast<xcb_mapping_notify_event_t*>(message);
      // The table is refreshed before grab runs again, so grab looks up the new keycodes.
      if (symbols_->table) xcb_refresh_keyboard_mapping(symbols_->table.get(), mapping);
      if (wanted_ && mapping->request != XCB_MAPPING_POINTER) {
        // Releases with the old keycodes and Num Lock mask, which are exactly the grabs that were
        // made.
        ungrab();
        wanted_ = grab();
        if (!wanted_)
          qWarning("pictaro: the hotkey could not be grabbed again after a keymap change");
      }
      return false;  // Qt updates its own keymap from the same event
    }
    default:
      return false;
  }
}

}  // namespace pictaro::platform
