#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>

// A global key as the hotkey stores it, in the words of whichever desktop binds it.
namespace pictaro::platform {

// Modifier bits of a registration, as Windows numbers them for its hotkeys.
enum GlobalKeyModifier : unsigned { ModAlt = 1, ModControl = 2, ModShift = 4 };

// The key's name as desktops spell it in accelerators ("Print", "a", "F5", "KP_3"); empty
// for a key the hotkey setting offers but no such name is known for.
QString acceleratorKeyName(std::uint16_t VirtualKey);

// How a desktop writes one modifier in a key's text.
struct ModifierName {
  GlobalKeyModifier Bit;
  const char* Text;
};
// The key as a desktop writes it: the Names of the modifiers held, in Names' order, then
// the key's acceleratorKeyName. Empty for a key that has no such name.
QString spelledKey(std::uint16_t VirtualKey, unsigned Modifiers,
                   std::initializer_list<ModifierName> Names);

}  // namespace pictaro::platform
