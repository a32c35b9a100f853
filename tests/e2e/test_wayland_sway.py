"""Pictaro on a wlroots desktop (headless sway 1.7 with xdg-desktop-portal-wlr), as its user
meets it: captures through the wlroots portal (which runs grim), what that desktop cannot
do said as such (its screen cast needs DMA-BUF, which a machine without a GPU has not;
its portal has no colour picker here), the hotkey as a line of sway's configuration, and
the overlay after a failure's message."""
import os
import subprocess
import unittest

from pictaro import rgb, wait_for
from sway import SwaySession

session = SwaySession("sway")


def setUpModule():
    session.start()
    unittest.addModuleCleanup(session.stop)


def dimmed(shown, screen):
    """Whether the picture shown is the screen's, darkened: the overlay's dimming of all
    but the selection."""
    return sum(shown) < 0.8 * sum(screen)


def hotkey_window(window):
    """Whether window is the hotkey dialog or a message box over it (sway shows the
    program's name after their title)."""
    return window["title"].startswith("Hotkey setting")


def listening(pid):
    """Whether process pid is the instance: it holds the instance's lock, and the socket
    beside the lock is there."""
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    for fd in fds:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.endswith("/PictaroMutex.lock"):
            return os.path.exists(os.path.join(os.path.dirname(target), "TFrmPictaro.sock"))
    return False


class SwayTest(unittest.TestCase):
    def setUp(self):
        session.clear(session.desktop)
        self.program = session.start_program(self, {"language": "en", "mouse": 0, "notify": 0},
                                             "/start")
        # Until it listens, a later start or a capture command would become the instance
        # itself, and this one would only ask it to show.
        wait_for(lambda: listening(self.program.pid), timeout=30, what="the instance to listen")

    def capture(self, *options, timeout=60):
        return session.run(session.bin, "--capture", *options, timeout=timeout)

    @staticmethod
    def messages():
        """The instance's message boxes while its main window is hidden (started as at
        login): windows titled as the program is, other than the overlay's."""
        return [w for w in session.windows() if w["title"] == "Pictaro" and w["width"] < 1920]

    def dismiss_messages(self):
        for _ in range(len(self.messages())):
            session.key("Return")
        wait_for(lambda: not self.messages(), timeout=30, what="the messages to be dismissed")

    def test_entire_screen_equals_grims_picture(self):
        for _ in range(3):
            before = rgb(session.grim())
            result = self.capture("--area", "screen", "--to", "png")
            self.assertEqual(result.returncode, 0, result.stderr)
            after = rgb(session.grim())
            if before == after:
                break
        else:
            self.fail("the screen kept changing")
        path = result.stdout.strip()
        self.assertEqual(os.path.dirname(path), session.desktop)
        self.assertEqual(len(after), 1920 * 1080 * 3)
        self.assertEqual(rgb(path), after, "the capture is not the screen grim sees")
        self.assertGreater(len(set(after[i:i + 3] for i in range(0, len(after), 3 * 97))), 3,
                           "the screen is of one colour")

    def test_what_the_desktop_cannot_do_is_said_as_its_own_failure(self):
        for options, reason in (
                # xdg-desktop-portal-wlr ends the screen cast as failed (code 2): it finds
                # no buffer format it can use without DMA-BUF. No refusal by the user.
                (("--area", "screen", "--to", "mp4"),
                 "The desktop could not start sharing the screen, so it cannot be recorded."),
                # Its colour picker needs a program (slurp) the desktop has not: it ends the
                # request at once, as failed.
                (("--area", "color",), "This desktop offers no colour picker to programs.")):
            with self.subTest(options):
                result = self.capture(*options)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(reason, result.stderr)
                self.assertNotIn("did not allow", result.stderr)
                self.assertNotIn("Nothing was captured", result.stderr)
                # Said once, by the instance too.
                wait_for(lambda: len(self.messages()) == 1, timeout=30,
                         what="the instance's message")
                self.dismiss_messages()
        self.assertEqual(os.listdir(session.desktop), [])
        self.assertIsNone(self.program.poll())

    def open_hotkey_dialog(self):
        """The main window's menu on a right click on its first label: its sixth item, past
        the three capture items and the two folder ones."""
        self.assertEqual(session.run(session.bin, timeout=30).returncode, 0)
        main = wait_for(lambda: next((w for w in session.windows()
                                      if w["pid"] == self.program.pid and w["focused"]), None),
                        timeout=30, what="the main window with the keyboard")
        for _ in range(3):
            session.click_at(main["x"] + 40, main["y"] + 14, button=3)
            session.key(*["Down"] * 6, "Return")
            try:
                return wait_for(lambda: next((w for w in session.windows()
                                              if hotkey_window(w) and w["focused"]),
                                             None),
                                timeout=10, what="the hotkey dialog with the keyboard")
            except AssertionError:
                session.key("Escape")
        self.fail("the menu did not open the hotkey dialog")

    def test_the_hotkey_dialog_gives_the_line_for_swaysconfig_that_makes_the_key_capture(self):
        self.open_hotkey_dialog()
        # The dialog's keyboard goes Shift, Ctrl, Alt, the key's list, OK: Print, the stored
        # key, with OK. sway keeps global keys; its line is shown, and Enter copies it.
        session.key(*["Tab"] * 4, "space")
        wait_for(lambda: len([w for w in session.windows() if hotkey_window(w)]) == 2,
                 timeout=30, what="the message over the dialog")
        session.key("Return")
        wait_for(lambda: not [w for w in session.windows() if hotkey_window(w)],
                 timeout=30, what="the dialog and its message to close")
        line = wait_for(session.paste, timeout=10, what="the line on the clipboard")
        self.assertEqual(line, f"bindsym Print exec '{session.bin}' --capture")

        # The user adds it to sway's configuration; the key then captures.
        session.add_to_config(line)
        session.key("Print")
        shot = os.path.join(session.desktop, "P-001.png")
        wait_for(lambda: os.path.exists(shot), timeout=30, what="the capture of the key press")
        self.assertEqual(len(rgb(shot)), 1920 * 1080 * 3)

    def test_after_a_failures_message_the_overlay_takes_a_drag_and_escape(self):
        result = self.capture("--area", "window", "--to", "png")
        self.assertEqual(result.returncode, 1)
        self.assertIn("This desktop does not tell programs where windows are", result.stderr)
        wait_for(lambda: len(self.messages()) == 1, timeout=30, what="the instance's message")

        screen = session.grim()
        command = session.popen(session.bin, "--capture", "--area", "select", "--to", "png",
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (command.kill(), command.communicate()))
        middle = (0, 540, 1920, 200)
        wait_for(lambda: dimmed(rgb(session.grim(), middle), rgb(screen, middle)), timeout=60,
                 what="the overlay over the screen")
        # Away from the message in the middle of the screen.
        x, y, w, h = 100, 150, 500, 300
        session.drag(x, y, x + w, y + h)
        # The dragged part shows as it was (inside its handles and its size label).
        inside = (x + 12, y + 40, w - 24, h - 52)
        wait_for(lambda: rgb(session.grim(), inside) == rgb(screen, inside), timeout=30,
                 what="the overlay to take the drag")
        session.key("Escape")
        try:
            out, err = command.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            self.fail("the capture command did not end after Escape")
        self.assertEqual(command.returncode, 1, out)
        wait_for(lambda: not dimmed(rgb(session.grim(), middle), rgb(screen, middle)),
                 timeout=30, what="the overlay to close")
        self.assertEqual(os.listdir(session.desktop), [])


if __name__ == "__main__":
    unittest.main()
