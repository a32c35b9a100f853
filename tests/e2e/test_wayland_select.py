"""Choosing a part of the screen on a Wayland desktop, where no program may place a window
at a screen position: "Capture region" and "Select and annotate" show the desktop
portal's picture of the screen full screen, dimmed, and the user drags the part to keep
with the seat's own pointer."""
import os
import select
import subprocess
import tempfile
import unittest

from gnome import REMOTE_SESSION, Session
from pictaro import rgb, wait_for

session = Session("wayland-select")


def setUpModule():
    session.start()
    unittest.addModuleCleanup(session.stop)
    # The pointer rests in the top left corner between drags, where the shell would
    # otherwise open its overview.
    session.gsettings("set", "org.gnome.desktop.interface", "enable-hot-corners", "false")


# Through a remote-desktop session of the shell, as the seat's pointer: parks the pointer
# in the top left corner (where the screen's edge stops it); given (x0, y0, x1, y1),
# presses the left button at (x0, y0), drags to (x1, y1) in a few moves, as a hand does,
# lets go and parks the pointer again, so that it lies where it lay before.
DRAG = REMOTE_SESSION + r'''
session.NotifyPointerMotionRelative(-10000.0, -10000.0)
time.sleep(0.2)
if len(sys.argv) < 5:
    session.Stop()
    sys.exit()
x0, y0, x1, y1 = (int(v) for v in sys.argv[1:5])
session.NotifyPointerMotionRelative(float(x0), float(y0))
time.sleep(0.3)
session.NotifyPointerButton(272, True)  # BTN_LEFT
time.sleep(0.2)
x, y = x0, y0
for step in range(1, 5):
    nx, ny = x0 + (x1 - x0) * step // 4, y0 + (y1 - y0) * step // 4
    session.NotifyPointerMotionRelative(float(nx - x), float(ny - y))
    x, y = nx, ny
    time.sleep(0.1)
session.NotifyPointerButton(272, False)
time.sleep(0.2)
session.NotifyPointerMotionRelative(-10000.0, -10000.0)
time.sleep(0.3)
session.Stop()
'''

# The part dragged: away from the top bar's clock, across the bar and the background.
BOX = (40, 10, 500, 320)


def dimmed(shown, screen):
    """Whether the picture shown is the screen's, darkened: the overlay's dimming of all
    but the selection."""
    return sum(shown) < 0.8 * sum(screen)


class PortalAnswers:
    """The desktop portal's answers to requests, as a monitor of the session bus sees
    them: a picture of the screen asked for meanwhile by another program may make the
    desktop refuse the program's own, so the test asks for none until it has its
    answer."""

    def __init__(self):
        self.monitor = session.popen(
            "dbus-monitor", "--session",
            "type='signal',interface='org.freedesktop.portal.Request',member='Response'",
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.line(10, "the bus monitor")  # its own name, once it listens

    def line(self, timeout, what):
        ready, _, _ = select.select([self.monitor.stdout], [], [], timeout)
        if not ready:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        return self.monitor.stdout.readline()

    def program_answered(self, timeout=60):
        """Waits for the answer to one of the program's own requests (its handle token
        starts with its name)."""
        while "/pictaro" not in self.line(timeout, "the portal's answer to the program"):
            pass

    def close(self):
        self.monitor.kill()
        self.monitor.wait()
        self.monitor.stdout.close()


class WaylandSelectTest(unittest.TestCase):
    def setUp(self):
        session.clear(session.desktop)
        session.clear(session.pictures)
        # The shell shows each capture's notification on the screen these tests compare.
        session.write_hive({"language": "en", "mouse": 0, "notify": 0})
        self.addCleanup(lambda: session.run(session.bin, "/uninst", timeout=20))

    @staticmethod
    def shot():
        """The portal's own picture of the screen, as a file."""
        return session.portal_screenshot(os.path.join(tempfile.mkdtemp(), "screen.png"))

    def pointer(self, *points):
        result = session.run("/usr/bin/python3", "-c", DRAG, *(str(p) for p in points))
        self.assertEqual(result.returncode, 0, "the pointer did not move: " + result.stderr)

    def select(self, area):
        """Runs the capture command for area, drags BOX over the overlay and presses Enter:
        the command's result and the screen before it, cut to BOX. The top bar's clock
        may turn over meanwhile: then all is done again."""
        try:
            return self.select_once(area)
        except BaseException:
            # An overlay left open would keep the next case's capture waiting.
            session.run(session.bin, "/uninst", timeout=20)
            raise

    def select_once(self, area):
        x, y, w, h = BOX
        for _ in range(3):
            self.pointer()  # parked where the drag leaves it
            screen = self.shot()
            answers = PortalAnswers()
            self.addCleanup(answers.close)
            command = session.popen(session.bin, "--capture", "--area", area,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.addCleanup(command.kill)
            # The overlay shows the frozen screen dimmed over the whole monitor.
            answers.program_answered()
            middle = (0, 540, 1920, 200)
            wait_for(lambda: dimmed(rgb(self.shot(), middle), rgb(screen, middle)), timeout=60,
                     what="the overlay over the screen")
            self.pointer(x, y, x + w, y + h)
            # The dragged part shows as it was (inside its handles and its size label),
            # the rest stays dimmed.
            inside = (x + 12, y + 40, w - 24, h - 52)
            wait_for(lambda: rgb(self.shot(), inside) == rgb(screen, inside), timeout=30,
                     what="the selection shown undimmed")
            self.assertTrue(dimmed(rgb(self.shot(), middle), rgb(screen, middle)),
                            "the overlay went before Enter")
            session.press(0xff0d)  # Return
            out, err = command.communicate(timeout=60)
            if rgb(self.shot(), BOX) == rgb(screen, BOX):
                return command.returncode, out, err, rgb(screen, BOX)
        self.fail("the screen kept changing")

    def test_region_and_select_are_chosen_on_the_portals_picture(self):
        for area in ("region", "select"):
            with self.subTest(area):
                code, out, err, part = self.select(area)
                self.assertEqual(code, 0, err)
                path = out.strip()
                self.assertEqual(os.path.dirname(path), session.desktop)
                self.assertEqual(rgb(path), part, "the file is not the dragged part of the screen")
                self.assertGreater(len(set(part[i:i + 3] for i in range(0, len(part), 3 * 31))),
                                   3, "the part dragged is of one colour")
                # The portal's file went with the capture: the user gets only ours.
                self.assertEqual(os.listdir(session.pictures), [])
        self.assertEqual(sorted(os.listdir(session.desktop)), ["P-001.png", "P-002.png"])

    def test_after_a_failure_message_the_overlay_still_takes_the_drag_and_the_keys(self):
        # The desktop tells no program where windows are: the instance says so in a box,
        # which the user leaves open.
        result = session.run(session.bin, "--capture", "--area", "window", timeout=60)
        self.assertEqual((result.returncode, result.stdout), (1, ""), result.stderr)
        code, out, err, part = self.select("select")
        self.assertEqual(code, 0, err)
        self.assertEqual(rgb(out.strip()), part, "the file is not the dragged part of the screen")


if __name__ == "__main__":
    unittest.main()
