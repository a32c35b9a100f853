"""The web page area as a Wayland client of a headless GNOME session: the browser window
chosen in the main window, an address typed on the seat's keyboard, the whole page
captured by the capture command (drawn by the browser, so no portal is asked), and the
desktop's notification that tells where it went."""
import os
import shutil
import tempfile
import unittest

from gnome import REMOTE_SESSION, Session
from gnomeshell import click, shell_eval, titled, window_titled, windows
from pictaro import wait_for
from test_web_page import band_colour, bands, engine_processes, png_pixels, serve

session = Session("web")

HOME, DOWN, RETURN, ESCAPE = 0xff50, 0xff54, 0xff0d, 0xff1b
ALT, KEY_D = 0xffe9, 0x64


def setUpModule():
    session.start()
    unittest.addModuleCleanup(session.stop)


class WaylandWebPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.www = tempfile.mkdtemp()
        with open(os.path.join(cls.www, "bands.html"), "w", encoding="utf-8") as f:
            f.write(bands("Bands", 2400))
        cls.server = serve(cls.www)

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.www, ignore_errors=True)

    def setUp(self):
        self.program = session.start_program(self, {"language": "en", "mouse": 0})

    def type(self, text):
        """Types text on the seat's keyboard, one key after the other."""
        result = session.run("/usr/bin/python3", "-c", TYPE, text)
        if result.returncode != 0:
            raise AssertionError("the text was not typed: " + result.stderr)

    def browser(self, main, timeout):
        """The browser window, once it is another window than main with the keyboard, named
        after the program while it shows no page, and not the area list's own popup (a few
        rows high)."""
        def shown():
            for window in windows(session):
                if window["focus"] and window["id"] != main["id"] and titled(
                        window, "Pictaro") and window["height"] >= 300:
                    return window
            return None
        return wait_for(shown, timeout=timeout, interval=0.2, what="the browser window")

    def choose_web_page(self, main):
        """Chooses the web page area in the area list under the window's title bar (Qt
        draws it, 30 pixels high), its fifth entry. Keys sent before the list's popup has
        opened are lost on a busy machine: then the list is chosen again, as a user would."""
        for _ in range(3):
            click(session, main["x"] + 80, main["y"] + 70)
            for key in (HOME, DOWN, DOWN, DOWN, DOWN, RETURN):
                session.press(key)
            try:
                return self.browser(main, timeout=10)
            except AssertionError:
                session.press(ESCAPE)
        raise AssertionError("the web page area was never chosen")

    def test_a_page_is_captured_whole_from_the_browser_window(self):
        main = window_titled(session, "Pictaro")
        self.choose_web_page(main)
        # An address entered before the browser engine runs opens nothing.
        wait_for(lambda: engine_processes(self.program), timeout=30, what="the browser engine")

        session.press(ALT, KEY_D)
        self.type(f"http://127.0.0.1:{self.server.server_port}/bands.html\r")
        wait_for(lambda: any(w["title"].startswith("Bands") for w in windows(session)),
                 timeout=30, what="the page's title on the browser window")

        result = session.run(session.bin, "--capture", "--area", "web", "--to", "png")
        self.assertEqual(result.returncode, 0, result.stderr)
        width, height, rgb = png_pixels(result.stdout.strip())
        self.assertEqual(height, 2400)
        self.assertGreaterEqual(width, 1000)
        wrong = [(x, y) for y in range(height) for x in (0, 500, 999)
                 if tuple(rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]) != band_colour(y)]
        self.assertEqual(wrong[:5], [], f"{len(wrong)} pixels off their band")

        # The desktop's notification service shows where it went.
        shown = []

        def notified():
            shown[:] = shell_eval(session, NOTIFICATIONS)
            return ["Saved P-001.png", session.desktop] in shown
        try:
            wait_for(notified, timeout=10, what="the notification of the capture")
        except AssertionError:
            self.fail(f"no notification of the capture among {shown}")


# The notifications the shell's message tray holds: [title, body].
NOTIFICATIONS = '''
imports.ui.main.messageTray.getSources().flatMap(
    s => s.notifications.map(n => [n.title, n.bannerBodyText]))
'''


# Types argv[1] through a remote-desktop session of the shell: each character's keysym
# (Latin-1 characters are their own keysyms; the shell adds Shift where the layout needs
# it), a carriage return as Return.
TYPE = REMOTE_SESSION + r'''
for char in sys.argv[1]:
    key = dbus.UInt32(0xff0d if char == "\r" else ord(char))
    for down in (True, False):
        session.NotifyKeyboardKeysym(key, down)
        time.sleep(0.02)
time.sleep(0.3)
session.Stop()
'''


if __name__ == "__main__":
    unittest.main()
