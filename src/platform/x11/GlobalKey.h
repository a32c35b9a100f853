#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ShortcutKeys.h"

// One system-wide key combination: a passive key grab on the root window of the
// application's X connection, reported on the user-interface thread.
namespace pictaro::platform {

// Whether global keys can be grabbed by the program itself (an X display).
bool programGrabsKeys();

// The keysym of a Windows virtual-key code among the keys a shortcut can use, 0 for others.
std::uint32_t keysymOfVirtualKey(std::uint16_t vk);

// The X modifier mask (ShiftMask, ControlMask, Mod1Mask) of GlobalKeyModifier bits.
std::uint16_t xModifierMask(unsigned modifiers);

// An interned X atom, 0 without an X connection.
std::uint32_t internAtom(const char* name);

class GlobalKey : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit GlobalKey(QObject* parent = nullptr);
  ~GlobalKey() override;
  GlobalKey(const GlobalKey&) = delete;
  GlobalKey& operator=(const GlobalKey&) = delete;

  // Grabs the key on every keycode that carries it, whatever the NumLock and CapsLock
  // state. False, with nothing grabbed, when the key has no keycode or another client
  // holds the combination. Drops an earlier registration first.
  bool registerKey(std::uint32_t id, std::uint16_t vk, unsigned modifiers);
  void unregisterKey();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  // One press of the registered combination (each auto-repeat too).
  void pressed(quint32 id);

 private:
  struct KeySymbols;
  bool grab();
  void ungrab();

  std::unique_ptr<KeySymbols> symbols_;
  std::uint32_t id_ = 0;
  std::uint16_t vk_ = 0;
  std::uint16_t modifiers_ = 0;    // the X mask the combination needs
  std::uint16_t numLockMask_ = 0;  // NumLock, like CapsLock, must not matter
  std::vector<std::uint8_t> keycodes_;
  bool wanted_ = false;  // a registration exists that a keyboard remapping must carry over
};

}  // namespace pictaro::platform
