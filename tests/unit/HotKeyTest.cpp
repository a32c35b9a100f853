// The capture hotkey's stored value, the names the settings dialog shows for it, and
// the X keys it grabs.
#include <gtest/gtest.h>

#include <set>

#include "hotkey/KeyCodes.h"
#include "platform/x11/GlobalKey.h"

namespace {

using namespace pictaro::hotkey;

// Pairs a virtual key code with the name KeyName should give for it; an empty name marks a code
// that has no name.
struct NameCase {
  quint16 code;
  const char* name;
};

// The main-row digits 0x30 to 0x39 and the keypad digits 0x60 to 0x69 share the plain digit names.
// The gaps 0x2D, 0x40, 0x5B and 0x6A, zero, and a code above the byte range all give "".
TEST(HotKeyNames, NamePerKeyCode) {
  const NameCase cases[] = {
      {0x2C, "Sys Req"}, {0x2E, "Del"}, {0x41, "A"}, {0x5A, "Z"}, {0x30, "0"},  {0x31, "1"},
      {0x39, "9"},       {0x60, "0"},   {0x65, "5"}, {0x69, "9"}, {0x70, "F1"}, {0x7B, "F12"},
      {0x00, ""},        {0x2D, ""},    {0x40, ""},  {0x5B, ""},  {0x6A, ""},   {0x1FFF, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeyName(c.code), QString::fromLatin1(c.name)) << "code 0x" << std::hex << c.code;
  // KeyListText can differ from KeyName. Here 0x2C reads "PrintScreen" in the list but "Sys Req"
  // from KeyName, while keypad 5 still reads "5".
  EXPECT_EQ(KeyListText(0x2C), QStringLiteral("PrintScreen"));
  EXPECT_EQ(KeyListText(0x65), QStringLiteral("5"));
}

TEST(HotKeyNames, ListEntriesInOrderWithTheirCodes) {
  struct EntryCase {
    const char* text;
    quint16 code;
  };
  // Gives the list order PrintScreen, A to Z, 1 to 9, 0, F1 to F12, then DEL. That is 1 + 26 + 9 +
  // 1 + 12 + 1 = 50 entries, the count checked below.
  std::vector<EntryCase> expected{{"PrintScreen", 0x2C}};
  for (quint16 c = 'A'; c <= 'Z'; ++c) expected.push_back({nullptr, c});
  for (quint16 c = '1'; c <= '9'; ++c) expected.push_back({nullptr, c});
  expected.push_back({nullptr, '0'});
  for (quint16 n = 0; n < 12; ++n) expected.push_back({nullptr, static_cast<quint16>(0x70 + n)});
  expected.push_back({"DEL", 0x2E});

  const QStringList& entries = KeyListEntries();
  ASSERT_EQ(entries.size(), 50);
  ASSERT_EQ(entries.size(), static_cast<qsizetype>(expected.size()));
  for (int i = 0; i < entries.size(); ++i) {
    const auto& e = expected[i];
    // Only the first and last entries are spelled out; every other entry must read as KeyListText
    // of its code.
    const QString text = e.text ? QString::fromLatin1(e.text) : KeyListText(e.code);
    EXPECT_EQ(entries[i], text) << "entry " << i;
    // Each entry maps back to its code, and that code finds the entry's own index, so the list
    // round-trips both ways.
    EXPECT_EQ(KeyCodeOfListText(entries[i]), e.code) << entries[i].toStdString();
    EXPECT_EQ(KeyListIndex(entries, e.code), i) << entries[i].toStdString();
  }
}

// KeyCodeOfListText accepts more than the list shows: KeyName's "Sys Req", "del" in lower case,
// and "F13" (0x7C, one past F12's 0x7B). Empty or unknown text gives 0.
TEST(HotKeyNames, TextsWithoutAKey) {
  EXPECT_EQ(KeyCodeOfListText(QString()), 0);
  EXPECT_EQ(KeyCodeOfListText(QStringLiteral("Sys Req")), 0x2C);
  EXPECT_EQ(KeyCodeOfListText(QStringLiteral("del")), 0x2E);
  EXPECT_EQ(KeyCodeOfListText(QStringLiteral("F13")), 0x7C);
  EXPECT_EQ(KeyCodeOfListText(QStringLiteral("Home")), 0);
}

// What LoadHotKey shows for a stored value and what GetHotKey then stores again.
TEST(HotKeyValue, StoredValueThroughTheControls) {
  // The low byte of a stored value is the key code, and the bits above it are the modifiers the
  // test masks out with kShift, kCtrl and kAlt.
  struct RoundTrip {
    quint16 stored;
    const char* entry;  // nullptr: nothing selected
    quint16 saved;
  };
  // clang-format off
  const RoundTrip cases[] = {
      {44, "PrintScreen", 44},
      {0x602E, "DEL", 0x602E},
      {0x8041, "A", 0x8041},
      {0xE07B, "F12", 0xE07B},
      {0x4030, "0", 0x4030},
      {0x2065, "5", 0x2035},     // a keypad digit is saved as the main-keyboard digit
      {0x0060, "0", 0x0030},
      {0x7C, nullptr, 0},        // F13 is not in the list
      {0x4024, nullptr, 0x4000},
      {0, nullptr, 0},
  };
  // clang-format on

  const QStringList& entries = KeyListEntries();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored 0x" << std::hex << c.stored);
    // A keypad code lands on the digit entry. For 0x2065, key 0x65 finds "5", so ComposeHotKey
    // saves 0x35 with the modifier bits 0x2000 kept, giving 0x2035.
    const int index = KeyListIndex(entries, c.stored);
    if (c.entry)
      ASSERT_EQ(index, entries.indexOf(QString::fromLatin1(c.entry)));
    else
      ASSERT_EQ(index, -1);
    // With nothing selected, ComposeHotKey gets empty text and saves key 0 but keeps the
    // modifiers, so 0x4024 becomes 0x4000.
    const QString text = index < 0 ? QString() : entries[index];
    EXPECT_EQ(ComposeHotKey(text, c.stored & kShift, c.stored & kCtrl, c.stored & kAlt), c.saved);
  }
}

// Letters map to lower-case keysyms (0x41 to 0x61), digits keep their code, and keypad digits map
// to keypad keysyms. Codes without a key, F13 among them, give 0.
TEST(GlobalKeyTable, KeysymPerVirtualKey) {
  struct KeysymCase {
    quint16 vk;
    std::uint32_t keysym;
  };
  const KeysymCase cases[] = {
      {0x2C, 0xff61},  // XK_Print
      {0x2E, 0xffff},  // XK_Delete
      {0x41, 0x61},    // XK_a
      {0x5A, 0x7a},    // XK_z
      {0x30, 0x30},    // XK_0
      {0x39, 0x39},    // XK_9
      {0x70, 0xffbe},  // XK_F1
      {0x7B, 0xffc9},  // XK_F12
      {0x60, 0xffb0},  // XK_KP_0
      {0x69, 0xffb9},  // XK_KP_9
      {0x00, 0},      {0x2D, 0}, {0x5B, 0}, {0x6A, 0}, {0x7C, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pictaro::platform::keysymOfVirtualKey(c.vk), c.keysym) << "vk 0x" << std::hex << c.vk;
}

// xModifierMask ORs the X masks of the flags it is given: 1 + 4 + 8 = 13 for all three.
TEST(GlobalKeyTable, ModifierMasks) {
  using namespace pictaro::platform;
  EXPECT_EQ(xModifierMask(0), 0);
  EXPECT_EQ(xModifierMask(ModShift), 1);    // ShiftMask
  EXPECT_EQ(xModifierMask(ModControl), 4);  // ControlMask
  EXPECT_EQ(xModifierMask(ModAlt), 8);      // Mod1Mask
  EXPECT_EQ(xModifierMask(ModShift | ModControl | ModAlt), 13);
}

}  // namespace
