"""Pictaro on a KDE Plasma compositor (headless KWin 5.27): the hotkey taken through the
desktop's GlobalShortcuts portal and pressed on KWin's own keyboard (its fake input, as a
remote keyboard would type), and the active window captured through KWin's own
screenshot service, which answers the program its installed desktop file declares."""
import os
import re
import subprocess
import unittest

from gnome import SOURCE, Session
from pictaro import rgb, wait_for
from wlclient import CLIENT

session = Session("keys", service="kwin")

# Evdev key codes, as KWin's fake input takes them.
CTRL, SHIFT, F9 = 29, 42, 67
SHIFT_BIT, CTRL_BIT = 0x2000, 0x4000


def setUpModule():
    session.start()
    unittest.addModuleCleanup(session.stop)
    install_entry()


def install_entry():
    """The desktop file as the package installs it, its commands naming where the program
    is. KWin reads desktop files through KDE's service cache, which it refreshes when it
    sees fit (measured: a file added or changed seconds after its last look was not seen
    for seconds more), so the file is in place before any program of the session runs."""
    with open(os.path.join(SOURCE, "resources", "pictaro.desktop"), encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"^Exec=pictaro\b", "Exec=" + os.path.realpath(session.bin), text, flags=re.M)
    entries = os.path.join(session.home, ".local", "share", "applications")
    for folder in (os.path.dirname(entries), entries):
        session.make_folder(folder)
    entry = os.path.join(entries, "pictaro.desktop")
    with open(entry, "w", encoding="utf-8") as f:
        f.write(text)
    os.chown(entry, session.uid, session.uid)


class GlobalShortcutsTest(unittest.TestCase):
    def setUp(self):
        session.clear(session.desktop)
        # KDE's screenshot portal writes into Pictures, which must exist.
        session.make_folder(session.pictures)

    def press(self, *keys):
        result = session.run("/usr/bin/python3", "-c", FAKE_KEYS, *map(str, keys))
        if result.returncode != 0:
            raise AssertionError("the keys were not pressed: " + result.stderr)

    def captures(self):
        return sorted(n for n in os.listdir(session.desktop) if n.startswith("P-"))

    def test_the_desktop_binds_the_hotkey_and_its_press_captures(self):
        hotkey = CTRL_BIT | SHIFT_BIT | 0x78  # Ctrl+Shift+F9
        program = session.start_program(self, {"language": "en", "hotkey": hotkey}, "/start")

        # The key is bound once the program has asked the portal: pressed until the capture
        # comes, as a user presses again a key that did nothing the first time.
        def captured():
            self.press(CTRL, SHIFT, F9)
            try:
                return wait_for(lambda: self.captures(), timeout=5,
                                what="a capture by the key")
            except AssertionError:
                return None
        self.assertEqual(wait_for(captured, timeout=60, interval=0.5,
                                  what="the desktop's shortcut to capture"), ["P-001.png"])
        self.assertIsNone(program.poll())

        # The next press, once the first capture is done, captures again.
        self.press(CTRL, SHIFT, F9)
        wait_for(lambda: self.captures() == ["P-001.png", "P-002.png"], timeout=30,
                 what="the second press's capture")



class ActiveWindowTest(unittest.TestCase):
    WIDTH, HEIGHT = 240, 160

    def setUp(self):
        session.clear(session.desktop)
        session.write_hive({"language": "en", "mouse": 0})
        self.addCleanup(lambda: session.run(session.bin, "/uninst", timeout=20))

    def show_pattern(self):
        """A window of known pixels, which KWin makes the active one."""
        folder = os.path.join(session.home, "pattern")
        session.make_folder(folder)
        state = os.path.join(folder, "state")
        window = session.popen("/usr/bin/python3", "-c", PATTERN, str(self.WIDTH),
                               str(self.HEIGHT), state, env={"GDK_BACKEND": "wayland",
                                                             "NO_AT_BRIDGE": "1"},
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (window.kill(), window.wait()))

        def active():
            try:
                with open(state, encoding="utf-8") as f:
                    return f.read() == "active"
            except FileNotFoundError:
                return False
        wait_for(active, timeout=30, what="the pattern window to be the active one")

    def pattern(self):
        return bytes(v for y in range(self.HEIGHT) for x in range(self.WIDTH)
                     for v in ((x * 3) & 255, (y * 3) & 255, (x ^ y) & 255))

    def capture(self, area):
        return session.run(session.bin, "--capture", "--area", area, "--to", "png")

    def test_the_active_window_is_captured_with_its_frame_and_its_own_pixels(self):
        self.show_pattern()
        result = self.capture("window")
        self.assertEqual(result.returncode, 0, result.stderr)
        path = result.stdout.strip()
        self.assertEqual(os.path.dirname(path), session.desktop)
        # The window as its frame bounds it (KWin's title bar above the window's own
        # pixels), without the frame's shadow around.
        size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                              text=True, check=True).stdout.split()
        width, height = int(size[0]), int(size[1])
        self.assertEqual(width, self.WIDTH)
        self.assertTrue(self.HEIGHT < height <= self.HEIGHT + 64, f"{width}x{height}")
        self.assertEqual(rgb(path, (0, height - self.HEIGHT, self.WIDTH, self.HEIGHT)),
                         self.pattern())
        # KWin hands over no control under the pointer: that is still said.
        result = self.capture("control")
        self.assertEqual(result.returncode, 1)
        self.assertIn("This desktop does not tell programs where windows are", result.stderr)
        self.assertEqual(os.listdir(session.desktop), [os.path.basename(path)])

# Presses evdev key codes in argv together through org_kde_kwin_fake_input (version 4),
# spoken through libwayland-client: authenticate is opcode 0, keyboard_key 10.
FAKE_KEYS = CLIENT + r'''
fake_input, _methods = interface(b"org_kde_kwin_fake_input", 4, [
    ("authenticate", b"ss"), ("pointer_motion", b"ff"), ("button", b"uu"), ("axis", b"uf"),
    ("touch_down", b"2uff"), ("touch_motion", b"2uff"), ("touch_up", b"2u"),
    ("touch_cancel", b"2"), ("touch_frame", b"2"), ("pointer_motion_absolute", b"3ff"),
    ("keyboard_key", b"4uu")])
device, version = bind(fake_input, 4)

def request(opcode, *args):
    send(device, opcode, version, *args)
    wl.wl_display_roundtrip(display)

request(0, ctypes.c_char_p(b"Pictaro tests"), ctypes.c_char_p(b"the tests' key presses"))
keys = [int(k) for k in sys.argv[1:]]
for state, order in ((1, keys), (0, list(reversed(keys)))):
    for key in order:
        request(10, ctypes.c_uint32(key), ctypes.c_uint32(state))
        time.sleep(0.05)
'''


# A window of argv's size showing a pattern of known pixels (red 3x, green 3y, blue x^y),
# (KWin frames it all the same); writes "active" into argv[3] while it is the active window.
PATTERN = r'''
import os, sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib, Gtk
width, height, state = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
pixels = bytes(v for y in range(height) for x in range(width)
               for v in ((x * 3) & 255, (y * 3) & 255, (x ^ y) & 255))
picture = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(pixels), GdkPixbuf.Colorspace.RGB,
                                          False, 8, width, height, width * 3)
window = Gtk.Window(title="pattern")
window.set_decorated(False)
window.set_resizable(False)
window.add(Gtk.Image.new_from_pixbuf(picture))
def active(*args):
    with open(state + ".new", "w") as f:
        f.write("active" if window.is_active() else "inactive")
    os.replace(state + ".new", state)
window.connect("notify::is-active", active)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
'''


if __name__ == "__main__":
    unittest.main()
