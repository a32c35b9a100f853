"""Screens unlike the test desktop's: other colour depths, no shared memory with the X
server, the second screen of a display. Each runs on an X server of its own, and the
capture is taken the user's way, with the hotkey."""
import os
import subprocess
import time

from pictaro import BIN, DesktopTest, Panel, main_windows, run, wait_for

DESKTOP = os.path.join(os.environ.get("HOME", ""), "Desktop")
COLOURS = [(0xFF, 0x80, 0x00), (0x12, 0x34, 0x56), (0xFF, 0xFF, 0xFF), (0x00, 0xC8, 0x64)]


def pixel_24(r, g, b):
    return (r << 16 | g << 8 | b), (r, g, b)


def scaled(value, bits):
    """A channel of `bits` bits as 8 bits, rounded: what a reader of the screen must see."""
    top = (1 << bits) - 1
    return (value * 255 + top // 2) // top


def pixel_565(r, g, b):
    r5, g6, b5 = r >> 3, g >> 2, b >> 3
    return (r5 << 11 | g6 << 5 | b5), (scaled(r5, 5), scaled(g6, 6), scaled(b5, 5))


def pixel_101010(r, g, b):
    # As X widens an 8-bit colour: the top bits repeated below.
    r10, g10, b10 = (c << 2 | c >> 6 for c in (r, g, b))
    return (r10 << 20 | g10 << 10 | b10), (scaled(r10, 10), scaled(g10, 10), scaled(b10, 10))


# Run before the X server in its own IPC namespace: segments there take the ids that the
# program's first segments (Qt's probe, then the grabber's) get in another fresh
# namespace, so the server attaches the wrong memory when asked for the program's.
PLANT_SEGMENTS = ('python3 -c "import ctypes; '
                  '[ctypes.CDLL(None).shmget(0, 16 << 20, 0o1777) for _ in range(4)]"; ')

CASES = [
    # what, X server command (before -displayfd), screen in DISPLAY, program prefix,
    # pixel values, screen size
    ("16-bit colour (5-6-5)", ["Xvfb", "-screen", "0", "640x480x16"], "", [], pixel_565,
     (640, 480)),
    ("30-bit colour (10-10-10)", ["Xvfb", "-screen", "0", "640x480x30"], "", [], pixel_101010,
     (640, 480)),
    ("no MIT-SHM extension", ["Xvfb", "-screen", "0", "640x480x24", "-extension", "MIT-SHM"],
     "", [], pixel_24, (640, 480)),
    ("shared memory the server cannot see",
     ["unshare", "--ipc", "sh", "-c", PLANT_SEGMENTS + 'exec "$@"', "sh",
      "Xvfb", "-screen", "0", "640x480x24"], "", ["unshare", "--ipc"], pixel_24, (640, 480)),
    ("the second screen of DISPLAY=:N.1",
     ["Xvfb", "-screen", "0", "320x240x24", "-screen", "1", "640x480x24"], ".1", [], pixel_24,
     (640, 480)),
]


def rgb_at(path, x, y):
    out = subprocess.run(["convert", path, "-crop", f"1x1+{x}+{y}", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True, timeout=30).stdout
    return tuple(out[:3])


class OtherScreensTest(DesktopTest):
    def start_server(self, command):
        read, write = os.pipe()
        server = subprocess.Popen(command + ["-displayfd", str(write), "-noreset", "-nolisten",
                                             "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        self.assertTrue(number, f"{command[0]} did not start")
        return server, number

    def test_a_hotkey_capture_shows_the_screen_as_it_is(self):
        saved = os.environ["DISPLAY"]
        self.addCleanup(os.environ.__setitem__, "DISPLAY", saved)
        for what, server_command, screen, prefix, pixel, size in CASES:
            if server_command[0] == "unshare" and os.geteuid() != 0:
                continue  # a namespace of its own needs root
            with self.subTest(what):
                server, number = self.start_server(server_command)
                self.addCleanup(lambda s=server: (s.terminate(), s.wait()))
                os.environ["DISPLAY"] = f":{number}{screen}"
                panels, expected = [], []
                for i, colour in enumerate(COLOURS):
                    value, seen = pixel(*colour)
                    panels.append(Panel(10 + 60 * i, 10, 50, 40, value))
                    expected.append(((35 + 60 * i, 30), seen))
                program = subprocess.Popen(prefix + [BIN], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                shot = os.path.join(DESKTOP, "P-001.png")
                try:
                    wait_for(main_windows, what=f"{what}: the main window")
                    # Key presses go where the pointer is: onto the screen the program uses.
                    run("xdotool", "mousemove", "--screen", screen[1:] or "0", "300", "400")
                    time.sleep(0.3)
                    run("xdotool", "key", "Print")
                    wait_for(lambda: os.path.exists(shot), what=f"{what}: P-001.png")
                    self.assertEqual(run("identify", "-format", "%w %h", shot).stdout,
                                     "%d %d" % size, what)
                    for (x, y), seen in expected:
                        self.assertEqual(rgb_at(shot, x, y), seen, f"{what}: pixel {x},{y}")
                finally:
                    run(BIN, "/uninst")
                    program.kill()
                    program.wait()
                    for panel in panels:
                        panel.close()
                    server.terminate()
                    server.wait()
                    for name in os.listdir(DESKTOP):
                        os.remove(os.path.join(DESKTOP, name))
