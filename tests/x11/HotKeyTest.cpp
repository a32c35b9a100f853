// The capture hotkey on the real X desktop: the grab, the keys xdotool presses, other
// programs that hold a key, and the settings dialog's buttons.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "Desktop.h"
#include "TempHome.h"
#include "hotkey/HotKey.h"
#include "lib/Config.h"
#include "lib/Translate.h"
#include "platform/x11/GlobalKey.h"
#include "platform/x11/Xcb.h"

namespace {

using pictaro::platform::XcbReply;
using testdesk::waitUntil;

constexpr xcb_keysym_t kPrint = 0xff61;
constexpr xcb_keysym_t kF5 = 0xffc2;
constexpr xcb_keysym_t kA = 0x61;
constexpr std::uint16_t kCtrlMask = XCB_MOD_MASK_CONTROL;
constexpr std::uint16_t kAltMask = XCB_MOD_MASK_1;

int storedHotKey() {
  return TConfig(QStringLiteral("Varnhold\\Pictaro")).ReadInteger(QStringLiteral("hotkey"), -1);
}

void storeHotKey(int value) {
  TConfig(QStringLiteral("Varnhold\\Pictaro")).WriteInteger(QStringLiteral("hotkey"), value);
}

// Runs xdotool to completion while this program goes on handling its X events.
void xdotool(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), args);
  ASSERT_TRUE(process.waitForStarted()) << "xdotool is missing";
  ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// Another X client, which may hold keys before or after the program does.
class OtherClient {
 public:
  OtherClient() : c_(xcb_connect(nullptr, nullptr)), symbols_(xcb_key_symbols_alloc(c_.get())) {}

  // Grabs the keysym on each of its keycodes with exactly these modifiers; false when
  // another client holds any of them.
  bool grab(xcb_keysym_t keysym, std::uint16_t modifiers) {
    const auto keycodes = keycodesOf(keysym);
    return !keycodes.empty() && grabbed(keysym, modifiers) == keycodes.size();
  }
  // How many of the keysym's keycodes this client could grab.
  std::size_t grabbed(xcb_keysym_t keysym, std::uint16_t modifiers) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_.get())).data->root;
    std::size_t count = 0;
    for (const xcb_keycode_t keycode : keycodesOf(keysym)) {
      XcbReply<xcb_generic_error_t> error(xcb_request_check(
          c_.get(), xcb_grab_key_checked(c_.get(), 1, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                         XCB_GRAB_MODE_ASYNC)));
      if (!error) ++count;
    }
    return count;
  }
  // Whether the server repeats the keysym while it is held, on each of its keycodes: the
  // keyboard control's auto-repeat, as a held key meets it.
  bool repeats(xcb_keysym_t keysym) {
    XcbReply<xcb_get_keyboard_control_reply_t> control(
        xcb_get_keyboard_control_reply(c_.get(), xcb_get_keyboard_control(c_.get()), nullptr));
    const auto keycodes = keycodesOf(keysym);
    if (!control || !control->global_auto_repeat || keycodes.empty()) return false;
    for (const xcb_keycode_t keycode : keycodes)
      if (!(control->auto_repeats[keycode / 8] & (1u << (keycode % 8)))) return false;
    return true;
  }
  std::vector<xcb_keycode_t> keycodesOf(xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> found;
    XcbReply<xcb_keycode_t> list(xcb_key_symbols_get_keycode(symbols_.get(), keysym));
    for (const xcb_keycode_t* k = list.get(); k && *k != XCB_NO_SYMBOL; ++k) found.push_back(*k);
    return found;
  }

 private:
  struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
  };
  struct FreeSymbols {
    void operator()(xcb_key_symbols_t* s) const { xcb_key_symbols_free(s); }
  };
  std::unique_ptr<xcb_connection_t, Disconnect> c_;
  std::unique_ptr<xcb_key_symbols_t, FreeSymbols> symbols_;
};

struct Message {
  QString text;
  QMessageBox::Icon icon;
  bool onTop;
};

// Closes each message box the program shows, noting what it said, and runs the test's
// next step whenever the event loop turns, also inside the program's modal loops.
class Watcher {
 public:
  Watcher() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start(20);
  }
  std::vector<Message> messages;
  std::function<void()> step;

 private:
  void tick() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible() || box->windowRole() != QStringLiteral("PictaroMessage"))
        continue;
      messages.push_back(
          {box->text(), box->icon(), bool(box->windowFlags() & Qt::WindowStaysOnTopHint)});
      box->done(QMessageBox::Ok);
    }
    if (step) step();
  }
  QTimer timer_;
};

class HotKeyTest : public ::testing::Test {
 protected:
  // The form as the program creates it, with presses counted instead of captured.
  void create() {
    // The program always runs in a language; Korean shows the messages as written.
    TranslateComponents(nullptr, QStringLiteral("ko"));
    form = std::make_unique<TFrmHotKey>();
    form->OnPress = [this] { ++presses; };
  }
  void TearDown() override {
    form.reset();
    ResetTranslationsForTest();
    for (QWidget* w : QApplication::topLevelWidgets()) delete qobject_cast<QMessageBox*>(w);
  }
  // Presses the keys and waits until the program has seen `expected` presses in all.
  void press(const QString& keys, int expected) {
    xdotool({QStringLiteral("key"), keys});
    EXPECT_TRUE(waitUntil([&] { return presses >= expected; }))
        << keys.toStdString() << " gave " << presses << " presses, not " << expected;
    EXPECT_EQ(presses, expected) << keys.toStdString();
  }
  void choose(const QString& entry, bool shift, bool ctrl, bool alt) {
    form->ChkHotKey->setCurrentIndex(form->ChkHotKey->findText(entry));
    form->ChkShift->setChecked(shift);
    form->ChkCtrl->setChecked(ctrl);
    form->ChkAlt->setChecked(alt);
  }

  TempHome home;
  std::unique_ptr<TFrmHotKey> form;
  int presses = 0;
};

TEST_F(HotKeyTest, DefaultIsPrintScreenWhateverTheLockKeys) {
  create();
  EXPECT_EQ(form->ChkHotKey->currentText(), QStringLiteral("PrintScreen"));
  EXPECT_FALSE(form->ChkShift->isChecked() || form->ChkCtrl->isChecked() ||
               form->ChkAlt->isChecked());
  EXPECT_EQ(form->GetHotKey(), 44);
  EXPECT_NE(form->HotKeyID, 0u);
  EXPECT_EQ(form->HotKeyID, pictaro::platform::internAtom("PictaroHotKey"));

  press(QStringLiteral("Print"), 1);

  form->HotKeyPressed(form->HotKeyID + 1);
  EXPECT_EQ(presses, 1) << "a press of another registration started a capture";

  for (const char* lock : {"Num_Lock", "Caps_Lock"}) {
    SCOPED_TRACE(lock);
    const QString key = QString::fromLatin1(lock);
    xdotool({QStringLiteral("key"), key});
    const int before = presses;
    press(QStringLiteral("Print"), before + 1);
    xdotool({QStringLiteral("key"), key});  // the lock off again
  }
}

TEST_F(HotKeyTest, StoredCombinationNeedsItsModifiers) {
  storeHotKey(0x602E);
  create();
  EXPECT_EQ(form->ChkHotKey->currentText(), QStringLiteral("DEL"));
  EXPECT_TRUE(form->ChkCtrl->isChecked());
  EXPECT_TRUE(form->ChkShift->isChecked());
  EXPECT_FALSE(form->ChkAlt->isChecked());
  EXPECT_EQ(form->GetHotKey(), 0x602E);

  // X delivers in order: had the plain key counted, the combination would make two.
  xdotool({QStringLiteral("key"), QStringLiteral("Delete")});
  press(QStringLiteral("ctrl+shift+Delete"), 1);
}

TEST_F(HotKeyTest, KeyHeldByAnotherProgramCannotBeApplied) {
  storeHotKey(0x8041);  // Alt+A
  create();
  {
    OtherClient other;
    ASSERT_TRUE(other.grab(kPrint, XCB_MOD_MASK_ANY));
    EXPECT_FALSE(form->ApplyHotKey(44));
    // The failed attempt dropped the earlier registration and kept nothing of its own.
    EXPECT_TRUE(other.grab(kA, kAltMask)) << "Alt+A is still grabbed";
  }
  EXPECT_TRUE(form->ApplyHotKey(44));
  press(QStringLiteral("Print"), 1);
}

TEST_F(HotKeyTest, ConfirmWithAHeldKeyKeepsTheDialogOpenAndCancelRestores) {
  storeHotKey(0x8041);  // Alt+A
  create();
  OtherClient other;
  ASSERT_TRUE(other.grab(kF5, kCtrlMask | kAltMask));
  form->show();
  ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
  choose(QStringLiteral("F5"), false, true, true);

  Watcher watcher;
  form->BtnYes->click();
  ASSERT_EQ(watcher.messages.size(), 1u);
  EXPECT_EQ(watcher.messages[0].text, QStringLiteral("단축키가 다른 프로그램에서 사용중입니다."));
  EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Information);
  EXPECT_TRUE(watcher.messages[0].onTop);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(storedHotKey(), 0x8041);

  form->BtnNo->click();
  EXPECT_EQ(watcher.messages.size(), 1u);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->ChkHotKey->currentText(), QStringLiteral("A"));
  EXPECT_TRUE(form->ChkAlt->isChecked());
  EXPECT_FALSE(form->ChkCtrl->isChecked());
  press(QStringLiteral("alt+a"), 1);
}

TEST_F(HotKeyTest, ConfirmStoresAndRegistersAtOnce) {
  create();
  form->show();
  ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
  choose(QStringLiteral("DEL"), true, true, false);
  Watcher watcher;
  form->BtnYes->click();
  EXPECT_TRUE(watcher.messages.empty());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(storedHotKey(), 0x602E);
  xdotool({QStringLiteral("key"), QStringLiteral("Print")});
  press(QStringLiteral("ctrl+shift+Delete"), 1);
}

TEST_F(HotKeyTest, ConflictAtStartAsksForAnotherKey) {
  OtherClient other;
  ASSERT_TRUE(other.grab(kPrint, XCB_MOD_MASK_ANY));
  create();
  EXPECT_FALSE(form->isVisible()) << "the form asked before the event loop ran";

  // The program's loop shows the message, then the dialog modally; cancelling there
  // fails again while the other program holds the key.
  bool cancelled = false;
  Watcher watcher;
  watcher.step = [&] {
    if (!cancelled && form->isVisible() && QApplication::activeModalWidget() == form.get()) {
      cancelled = true;
      // Its own event: the click waits in further modal loops, where this timer, still
      // busy, would not fire again.
      QTimer::singleShot(0, form->BtnNo, &QPushButton::click);
    }
  };
  ASSERT_TRUE(waitUntil([&] { return cancelled && !form->isVisible(); }));
  ASSERT_EQ(watcher.messages.size(), 2u);
  EXPECT_EQ(watcher.messages[0].text,
            QStringLiteral("알수없는 프로그램이 단축키를 사용중입니다.\n\n단축키를 변경해주세요."));
  EXPECT_EQ(watcher.messages[0].icon, QMessageBox::Critical);
  EXPECT_EQ(watcher.messages[1].text,
            QStringLiteral("단축키가 설정되지 못해 캡쳐기능이 작동하지 않습니다."));
  EXPECT_EQ(watcher.messages[1].icon, QMessageBox::Critical);
  EXPECT_TRUE(watcher.messages[1].onTop);
  EXPECT_EQ(storedHotKey(), -1);
}

TEST_F(HotKeyTest, HoldingTheKeyRepeatsPresses) {
  create();
  // The test desktop turns the server's auto-repeat off so that no other test's key is
  // pressed twice; a user's desktop has it on.
  QProcess::execute(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("on")});
  const auto off = qScopeGuard([] {
    QProcess::execute(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("off")});
  });
  if (!OtherClient().repeats(kPrint)) GTEST_SKIP() << "this X server does not repeat Print";
  xdotool({QStringLiteral("keydown"), QStringLiteral("Print")});
  const bool repeated = waitUntil([&] { return presses >= 3; });
  xdotool({QStringLiteral("keyup"), QStringLiteral("Print")});
  EXPECT_TRUE(repeated) << "a held key gave " << presses << " presses";
}

TEST_F(HotKeyTest, DestroyingTheFormReleasesTheKey) {
  create();
  OtherClient other;
  // Print sits on more than one keycode on Xvfb; the key must be caught on each.
  const std::size_t keycodes = other.keycodesOf(kPrint).size();
  ASSERT_GE(keycodes, 1u);
  EXPECT_EQ(other.grabbed(kPrint, 0), 0u) << "of " << keycodes << " Print keycodes";
  form.reset();
  EXPECT_EQ(other.grabbed(kPrint, 0), keycodes);
}

}  // namespace
