"""Pictaro as a Wayland client of a headless GNOME session: captures through the
desktop's Screenshot portal by the capture command, as a user's key binding runs it."""
import os
import subprocess
import tempfile
import time
import unittest

from gnome import Session
from pictaro import rgb, wait_for

session = Session("wayland")


def setUpModule():
    session.start()
    unittest.addModuleCleanup(session.stop)


class WaylandCaptureTest(unittest.TestCase):
    def setUp(self):
        session.clear(session.desktop)
        session.clear(session.pictures)
        # The shell shows each capture's notification on the screen these tests compare.
        self.settings({"language": "en", "mouse": 0, "notify": 0})
        self.addCleanup(lambda: session.run(session.bin, "/uninst", timeout=20))

    def settings(self, values):
        session.write_hive(values)

    def capture(self, *options):
        return session.run(session.bin, "--capture", *options)

    def screen(self):
        return session.portal_screenshot(os.path.join(tempfile.mkdtemp(), "screen.png"))

    def captured_between_screens(self, *options, crop=None):
        """A capture and the portal's own picture of the screen around it. The top bar's
        clock may turn over meanwhile: then both are taken again."""
        for _ in range(3):
            before = rgb(self.screen(), crop)
            result = self.capture(*options)
            self.assertEqual(result.returncode, 0, result.stderr)
            after = rgb(self.screen(), crop)
            if before == after:
                return result, after
        self.fail("the screen kept changing")

    def test_entire_screen_and_clipboard_equal_the_portals_picture(self):
        result, screen = self.captured_between_screens("--area", "screen", "--to", "png")
        path = result.stdout.strip()
        self.assertEqual(os.path.dirname(path), session.desktop)
        self.assertEqual(rgb(path), screen)
        self.assertEqual(len(screen), 1920 * 1080 * 3)
        self.assertGreater(len(set(screen[i:i + 3] for i in range(0, len(screen), 3 * 97))), 3,
                           "the capture is of one colour")
        # The portal's own file went with the capture: the user gets only ours.
        self.assertEqual(os.listdir(session.pictures), [])

        # Read back by another program, as a paste would.
        result, screen = self.captured_between_screens("--area", "screen", "--to", "clipboard")
        self.assertEqual(result.stdout.strip(), "clipboard")
        pasted = session.run("wl-paste", "--type", "image/png", text=False, timeout=20)
        self.assertEqual(pasted.returncode, 0, pasted.stderr)
        path = os.path.join(tempfile.mkdtemp(), "pasted.png")
        with open(path, "wb") as f:
            f.write(pasted.stdout)
        self.assertEqual(rgb(path), screen)
        self.assertEqual(os.listdir(session.pictures), [])

    def test_a_colour_is_picked_the_desktops_way(self):
        screen = rgb(self.screen(), (960, 540, 1, 1))
        picker = session.popen(session.bin, "--capture", "--area", "color",
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        time.sleep(2)  # the desktop's picker shows its magnifier
        session.click_at(960, 540)
        out, err = picker.communicate(timeout=30)
        self.assertEqual(picker.returncode, 0, err)
        self.assertEqual(out.strip(), screen.hex().upper())

    def test_what_the_desktop_cannot_give_or_refuses_is_said_in_one_sentence(self):
        window = "This desktop does not tell programs where windows are"
        for options, reason in (
                (("--area", "window", "--to", "png"), window),
                (("--area", "control", "--to", "clipboard"), window)):
            with self.subTest(options):
                result = self.capture(*options)
                self.assertEqual(result.returncode, 1)
                self.assertIn(reason, result.stderr)
        self.assertEqual(os.listdir(session.desktop), [])

        session.allow_screenshots(False)
        self.addCleanup(session.allow_screenshots, True)
        result = self.capture("--area", "screen", "--to", "png")
        self.assertEqual(result.returncode, 1)
        self.assertIn("The desktop did not allow Pictaro to capture the screen.", result.stderr)
        self.assertEqual(os.listdir(session.desktop), [])

        # The next capture, once allowed, works again.
        session.allow_screenshots(True)
        result = self.capture("--area", "screen", "--to", "jpg")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.isfile(result.stdout.strip()))

    def test_the_desktops_keyboard_shortcut_runs_the_capture_command(self):
        # The GNOME keyboard shortcut as the hotkey dialog adds it with the user's yes:
        # the desktop, not the program, holds the key.
        schema = "org.gnome.settings-daemon.plugins.media-keys"
        path = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/pictaro/"
        command = f"\"'{session.bin}' --capture\""
        for key, value in (("name", "'Pictaro'"), ("command", command),
                           ("binding", "'<Shift><Control>Print'")):
            session.gsettings("set", f"{schema}.custom-keybinding:{path}", key, value)
        session.gsettings("set", schema, "custom-keybindings", f"['{path}']")
        self.addCleanup(session.gsettings, "reset", schema, "custom-keybindings")
        time.sleep(0.5)  # the desktop takes the key once it has read the change

        session.press(0xffe1, 0xffe3, 0xff61)  # Shift, Control, Print
        shot = os.path.join(session.desktop, "P-001.png")
        # The file appears under its name only once it is whole.
        wait_for(lambda: os.path.exists(shot), timeout=30, what="the capture of the key press")
        self.assertEqual(len(rgb(shot)), 1920 * 1080 * 3)


if __name__ == "__main__":
    unittest.main()
