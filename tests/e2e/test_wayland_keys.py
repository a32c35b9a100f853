"""Pictaro on a stock headless GNOME session (no tray host, no GlobalShortcuts portal), as
its user meets it: the main window without a tray, and the hotkey dialog that explains
that the desktop owns global keys and sets up, with the user's yes, GNOME's own keyboard
shortcut running the capture command; and a GlobalShortcuts portal's refusal."""
import os
import subprocess
import unittest

from gnome import Session
from gnomeshell import click, shell_eval, titled, window_titled, windows
from pictaro import wait_for

session = Session("keys")

SCHEMA = "org.gnome.settings-daemon.plugins.media-keys"
OURS = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/pictaro/"
DIALOG = "Hotkey setting"  # the dialog's and its message boxes' title in English
# Keysyms the seat's keyboard presses.
DOWN, RETURN, ESCAPE, SPACE, TAB = 0xff54, 0xff0d, 0xff1b, 0x20, 0xff09
SHIFT, CONTROL, PRINT = 0xffe1, 0xffe3, 0xff61


def setUpModule():
    session.start()
    unittest.addModuleCleanup(session.stop)


class StockGnomeTest(unittest.TestCase):
    def setUp(self):
        self.program = session.start_program(self, {"language": "en", "mouse": 0})
        self.main = window_titled(session, "Pictaro")

    def keys(self, *keysyms):
        """Presses keys one after the other."""
        for keysym in keysyms:
            session.press(keysym)

    def dialogs(self):
        """The hotkey dialog and the message boxes over it."""
        return [w for w in windows(session) if titled(w, DIALOG) and not w["minimized"]]

    def open_hotkey_dialog(self):
        # The window's own menu on a right click (there is no tray to hold it), on the
        # label under its title bar: the menu's sixth item, past the three capture items
        # and the two folder ones. A click a busy window missed is clicked again.
        for _ in range(3):
            main = window_titled(session, "Pictaro")
            click(session, main["x"] + 40, main["y"] + 45, button=3)
            self.keys(*[DOWN] * 6, RETURN)
            try:
                dialog = window_titled(session, DIALOG, timeout=10)
                # Keys typed before the dialog has the keyboard go to the main window.
                wait_for(lambda: any(titled(w, DIALOG) and w["focus"] for w in windows(session)),
                         timeout=10, interval=0.2, what="the dialog to have the keyboard")
                return dialog
            except AssertionError:
                self.keys(ESCAPE)
        self.fail("the menu did not open the hotkey dialog")

    def box(self, other_than=None):
        """The message box over the dialog once it has the keyboard (not other_than, a box
        that is going)."""
        def shown():
            boxes = [w for w in self.dialogs() if w["focus"]]
            # The dialog with one box over it; the shell lists windows in no order of
            # their making.
            if len(self.dialogs()) == 2 and boxes and boxes[0] != other_than:
                return boxes[0]
            return None
        return wait_for(shown, timeout=30, interval=0.2, what="a message box with the keyboard")

    def answer(self, keysym, left=1):
        """Answers the box that has the keyboard with a key; left windows stay (the dialog,
        or none when the answer closes it too)."""
        self.keys(keysym)
        wait_for(lambda: len(self.dialogs()) == left, timeout=30, what="the message box to go")

    def ours(self, key):
        return session.gsettings("get", f"{SCHEMA}.custom-keybinding:{OURS}", key)

    def test_the_dialog_sets_up_the_desktops_shortcut_with_a_yes_and_removes_it_with_a_no(self):
        # The dialog's keyboard goes Shift, Ctrl, Alt, the key's list, OK, Cancel.
        # Print, the stored key, is the shell's own screenshot key: told as a taken key,
        # and the dialog stays for another one.
        self.open_hotkey_dialog()
        self.keys(*[TAB] * 4, SPACE)                  # OK
        question = self.box()                         # "Add a GNOME keyboard shortcut…?"
        self.keys(RETURN)                             # Yes
        self.box(other_than=question)                 # "Using shortcut keys in another …"
        self.answer(RETURN)
        self.assertNotIn(OURS, session.gsettings("get", SCHEMA, "custom-keybindings"))

        # Shift and Ctrl, then OK and Yes.
        for _ in range(4):
            session.press(SHIFT, TAB)
        self.keys(SPACE, TAB, SPACE, *[TAB] * 3, SPACE)
        self.box()
        self.answer(RETURN, left=0)
        self.assertIn(f"'{OURS}'", session.gsettings("get", SCHEMA, "custom-keybindings"))
        self.assertEqual(self.ours("binding"), "'<Shift><Control>Print'")
        self.assertEqual(self.ours("command"), f"\"'{session.bin}' --capture\"")
        self.assertEqual(self.ours("name"), "'Pictaro'")

        # The desktop now runs the capture command on the key.
        session.press(SHIFT, CONTROL, PRINT)
        shot = os.path.join(session.desktop, "P-001.png")
        wait_for(lambda: os.path.exists(shot), timeout=30, what="the capture of the key press")

        # Turned off: No removes the shortcut. (The dialog gives the keyboard back to OK.)
        self.open_hotkey_dialog()
        self.keys(SPACE)
        self.box()
        self.answer(ESCAPE, left=0)
        self.assertNotIn(OURS, session.gsettings("get", SCHEMA, "custom-keybindings"))
        self.assertEqual(self.ours("binding"), "''")

        # Cancel leaves the desktop's shortcuts as they are, without a word. Clicked: the
        # keyboard's place in a reopened dialog is wherever an earlier answer left it. The
        # button sits in the dialog's bottom right corner (75x25, 10 pixels from the right
        # edge and 9 from the bottom); a click a busy session missed is clicked again.
        dialog = self.open_hotkey_dialog()
        for _ in range(3):
            click(session, dialog["x"] + dialog["width"] - 47, dialog["y"] + dialog["height"] - 21)
            try:
                wait_for(lambda: not self.dialogs(), timeout=10, what="the dialog to close")
                break
            except AssertionError:
                self.assertEqual(len(self.dialogs()), 1, "Cancel showed a message box")
        else:
            self.fail("Cancel never closed the dialog")
        self.assertNotIn(OURS, session.gsettings("get", SCHEMA, "custom-keybindings"))
        self.assertIsNone(self.program.poll())

    def test_without_a_tray_closing_minimises_and_a_later_start_shows_the_window(self):
        # The window's close box: with no tray to bring it back from, it is minimised.
        shell_eval(session, CLOSE_MAIN)
        wait_for(lambda: [w["minimized"] for w in windows(session) if w["title"] == "Pictaro"]
                 == [True], timeout=30, what="the main window minimised")
        self.assertIsNone(self.program.poll(), "closing ended the program")

        # A later start shows the running one's window, and ends.
        self.assertEqual(session.run(session.bin, timeout=30).returncode, 0)
        window_titled(session, "Pictaro", focused=False)
        self.assertEqual(len([w for w in windows(session) if w["title"] == "Pictaro"]), 1)


class PortalRefusalTest(unittest.TestCase):
    """A desktop whose GlobalShortcuts portal refuses the key or binds none: said as X11
    says a key another program holds. The portal is a stand-in on a bus of the test's own,
    for a program that takes the session for KDE's (whose backend declares the portal);
    its windows still show on the GNOME session."""

    def test_a_refused_or_unbound_key_is_told_as_taken(self):
        for answer in ("refuse", "unbound"):
            with self.subTest(answer):
                bus = session.popen("dbus-daemon", "--session", "--nofork", "--print-address",
                                    stdout=subprocess.PIPE, text=True)
                self.addCleanup(bus.wait, 10)
                self.addCleanup(bus.terminate)
                address = bus.stdout.readline().strip()
                portal = session.popen("/usr/bin/python3", "-c", STAND_IN_PORTAL, answer,
                                       stdout=subprocess.PIPE, text=True,
                                       env={"DBUS_SESSION_BUS_ADDRESS": address})
                self.addCleanup(portal.wait, 10)
                self.addCleanup(portal.terminate)
                self.assertEqual(portal.stdout.readline().strip(), "ready")
                program = session.popen(session.bin, "/start", stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL,
                                        env={"DBUS_SESSION_BUS_ADDRESS": address,
                                             "XDG_CURRENT_DESKTOP": "KDE"})
                try:
                    self.told_taken(program)
                finally:
                    session.run(session.bin, "/uninst", timeout=20)
                    program.wait(timeout=20)

    def told_taken(self, program):
        # "An unknown program is using the hotkey…", then the dialog for another (a
        # window of another size under the same title).
        message = window_titled(session, DIALOG)
        session.press(RETURN)

        def dialog():
            return [w for w in windows(session) if titled(w, DIALOG) and w["focus"]
                    and (w["width"], w["height"]) != (message["width"], message["height"])]
        wait_for(dialog, timeout=30, what="the hotkey dialog after the message")
        # OK asks the portal again: the same answer, told as a taken key.
        for keysym in [TAB] * 4 + [SPACE]:
            session.press(keysym)
        wait_for(lambda: len([w for w in windows(session) if titled(w, DIALOG)]) == 2,
                 timeout=30, what="the taken key's message over the dialog")
        self.assertIsNone(program.poll())


# A GlobalShortcuts portal that refuses every session (argv "refuse") or binds no key to
# the shortcut asked for ("unbound").
STAND_IN_PORTAL = r'''
import sys, dbus, dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib
DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
PORTAL = "org.freedesktop.portal.GlobalShortcuts"

class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass

class Portal(dbus.service.Object):
    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss",
                         out_signature="v")
    def Get(self, interface, name):
        return dbus.UInt32(1)

    @dbus.service.method(PORTAL, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender):
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (
            sender[1:].replace(".", "_"), options["handle_token"])
        request = Request(bus, path)
        session = "/org/freedesktop/portal/desktop/session/%s/%s" % (
            sender[1:].replace(".", "_"), options["session_handle_token"])
        shortcuts = dbus.Array([dbus.Struct(("capture", {"description": "",
                                                         "trigger_description": ""}),
                                            signature="sa{sv}")], signature="(sa{sv})")
        if sys.argv[1] == "refuse":
            GLib.idle_add(lambda: request.Response(2, {}) and False)
        else:
            GLib.idle_add(lambda: request.Response(0, {"session_handle": session,
                                                       "shortcuts": shortcuts}) and False)
        return path

name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
portal = Portal(bus, "/org/freedesktop/portal/desktop")
print("ready", flush=True)
GLib.MainLoop().run()
'''


# The close box of the program's main window, as the window manager presses it.
CLOSE_MAIN = '''
global.get_window_actors().map(a => a.meta_window)
    .filter(w => w.get_title() === "Pictaro")
    .forEach(w => w.delete(global.get_current_time())), true
'''


if __name__ == "__main__":
    unittest.main()
