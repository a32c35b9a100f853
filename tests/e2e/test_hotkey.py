"""The hotkey on the real program: captures, conflicts, changing it, quitting."""
import re
import time

from pictaro import (DESKTOP, DesktopTest, capture_with_screen, desktop_files, key_in,
                     message_boxes, new_popups, program_windows, retry, rgb, run, settings,
                     show_swirl, wait_for, write_hive, xlib, xprop)


def hotkey_dialogs():
    return [w for w in program_windows() if '"TFrmHotKey"' in xprop(w, "WM_WINDOW_ROLE")]


def locks_on():
    """The lock keys the X server has on, as `xset q` names them."""
    out = run("xset", "q").stdout
    return {name for name in ("Caps Lock", "Num Lock") if re.search(name + r":\s+on\b", out)}


def set_locks(wanted):
    """Turns Caps Lock and Num Lock on or off, as the set wanted names them."""
    for name, key in (("Caps Lock", "Caps_Lock"), ("Num Lock", "Num_Lock")):
        if (name in wanted) != (name in locks_on()):
            run("xdotool", "key", key)
            wait_for(lambda: (name in wanted) == (name in locks_on()), what=f"{name} toggled")


def all_keys_handled(window):
    """Returns once the program has handled every key pressed so far. X hands a client its
    events in order, and the program writes a capture of the screen before it handles its
    next event: once the menu that a right click on the window opens after the keys
    shows, whatever those keys captured is on the desktop."""
    before = set(program_windows())
    retry(lambda: run("xdotool", "mousemove", "--window", str(window), "100", "170", "click", "3"),
          lambda: new_popups(before), "the main menu")
    run("xdotool", "key", "Escape")
    wait_for(lambda: not new_popups(before), what="the menu to close")


def click(window, x, y):
    run("xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1")
    time.sleep(0.2)


class OtherClient:
    """Another X client that holds the Print key, as a screenshot tool would."""

    def __init__(self):
        x11 = xlib()
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        keycode = x11.XKeysymToKeycode(self.display, 0xFF61)  # Print
        x11.XGrabKey(self.display, keycode, 0, x11.XDefaultRootWindow(self.display), 1, 1, 1)
        x11.XSync(self.display, 0)

    def close(self):
        self.x11.XCloseDisplay(self.display)


class HotKeyTest(DesktopTest):
    def test_print_writes_the_next_numbered_png_of_the_screen(self):
        # Many colours on the screen, beside the program's window and the panel.
        show_swirl(self, "400x300", "red-blue", 180, 100, 600)
        # The hotkey is taken before the main window shows.
        self.start_shown()
        shot, screen = capture_with_screen(DESKTOP)
        self.assertEqual(desktop_files(), ["P-001.png"])
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertEqual(run("identify", "-format", "%w %h", shot).stdout, "1920 1080")
        # The screen as it was, but for the pointer at the top-left corner, which the
        # capture draws and the reference picture leaves out.
        for crop in ((0, 64, 1920, 1080 - 64), (64, 0, 1920 - 64, 64)):
            self.assertEqual(rgb(shot, crop), rgb(screen, crop),
                             f"the capture differs from the screen in {crop}")

        run("xdotool", "key", "Print")
        wait_for(lambda: desktop_files() == ["P-001.png", "P-002.png"], what="P-002.png")

    def test_key_held_by_another_program_is_reported_and_the_dialog_opens(self):
        other = OtherClient()
        try:
            program = self.start("/start")
            # The conflict message first; once it is dismissed, the hotkey dialog.
            box = wait_for(message_boxes, what="the conflict message")[0]

            # Qt hands a key to the focused window, so a Return sent again to a box that is
            # already going would press the dialog's OK: wait well before a second try.
            retry(lambda: key_in(box, "Return"),
                  lambda: box not in message_boxes(), "the message to be dismissed")
            dialog = wait_for(hotkey_dialogs, what="the hotkey dialog")[0]
        finally:
            other.close()
        # The other program has let go: "Cancel" registers the stored key again.
        time.sleep(0.3)
        click(dialog, 214 + 37, 87 + 12)
        wait_for(lambda: not hotkey_dialogs(), what="the dialog to close")
        self.assertTrue(program.running())
        self.assertNotIn("hotkey", settings(), "Cancel stored a hotkey")
        run("xdotool", "key", "Print")
        wait_for(lambda: desktop_files() == ["P-001.png"], what="a capture by Print")

    def test_the_key_with_a_modifier_the_hotkey_lacks_does_not_capture(self):
        # The main window has the focus, as when the user works in it: an ungrabbed key
        # comes to the program too, and must not count either.
        _, window = self.start_shown()
        self.addCleanup(set_locks, set())
        run("xdotool", "key", "--delay", "50", "shift+Print", "ctrl+Print", "alt+Print",
            "ctrl+alt+shift+Print")
        all_keys_handled(window)
        self.assertEqual(desktop_files(), [], "Print with a modifier captured")

        # The lock keys are no modifiers to the user: the plain key captures with any.
        for count, locks in enumerate(({"Num Lock"}, {"Caps Lock"}, {"Num Lock", "Caps Lock"},
                                       set()), 1):
            set_locks(locks)
            run("xdotool", "key", "Print")
            wait_for(lambda: len(desktop_files()) == count,
                     what=f"a capture by Print with {locks or 'no lock'} on")
        self.assertEqual(desktop_files(), ["P-001.png", "P-002.png", "P-003.png", "P-004.png"])

    def test_a_hotkey_with_modifiers_captures_only_with_exactly_those(self):
        write_hive({"hotkey": 0x2000 | 0x2C})  # Shift+Print, as the hotkey dialog stores it
        _, window = self.start_shown()
        self.addCleanup(set_locks, set())
        run("xdotool", "key", "--delay", "50", "Print", "ctrl+Print", "ctrl+shift+Print",
            "alt+shift+Print")
        all_keys_handled(window)
        self.assertEqual(desktop_files(), [], "a key other than Shift+Print captured")

        run("xdotool", "key", "shift+Print")
        wait_for(lambda: desktop_files() == ["P-001.png"], what="a capture by Shift+Print")
        set_locks({"Num Lock", "Caps Lock"})
        run("xdotool", "key", "shift+Print")
        wait_for(lambda: desktop_files() == ["P-001.png", "P-002.png"],
                 what="a capture by Shift+Print with the lock keys on")
