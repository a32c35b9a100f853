"""The window highlighter on the real program: a dashed ring one pixel outside the window
under the pointer, following it, and never keeping the keyboard focus."""
import ctypes
import ctypes.util
import re
import subprocess

from pictaro import DesktopTest, program_windows, run, wait_for, write_hive, xprop

BLACK, WHITE = b"\x00\x00\x00", b"\xff\xff\xff"


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("cursor", ctypes.c_ulong)]


class Panel:
    """A window of one colour from another X client, placed exactly: no window manager
    frames or moves it (override-redirect)."""

    CW_BACK_PIXEL, CW_OVERRIDE_REDIRECT = 1 << 1, 1 << 9

    def __init__(self, x, y, width, height, rgb):
        x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateWindow.restype = ctypes.c_ulong
        x11.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(XSetWindowAttributes)]
        x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        attributes = XSetWindowAttributes(background_pixel=rgb, override_redirect=1)
        # Depth and visual of the parent (CopyFromParent), input and output.
        self.window = x11.XCreateWindow(self.display, x11.XDefaultRootWindow(self.display), x, y,
                                        width, height, 0, 0, 1, None,
                                        self.CW_BACK_PIXEL | self.CW_OVERRIDE_REDIRECT,
                                        ctypes.byref(attributes))
        x11.XMapRaised(self.display, self.window)
        x11.XSync(self.display, 0)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def geometry(window):
    """(x, y, width, height) of a window on the root, as the X server has it."""
    out = run("xwininfo", "-id", str(window)).stdout
    values = [int(re.search(rf"{label}:\s+(-?\d+)", out).group(1))
              for label in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    return tuple(values)


def screen_rgb(x, y, width, height):
    """The screen's pixels in the rectangle, three bytes each, row by row."""
    return subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                           "-depth", "8", "rgb:-"], capture_output=True, timeout=20).stdout


def ring_windows():
    return [w for w in program_windows() if '"TFrmLine"' in xprop(w, "WM_WINDOW_ROLE")]


def point_at(x, y):
    run("xdotool", "mousemove", str(x), str(y))


class HighlighterTest(DesktopTest):
    def setUp(self):
        super().setUp()
        self.panels = []

    def tearDown(self):
        for panel in self.panels:
            panel.close()
        super().tearDown()

    def panel(self, *args):
        self.panels.append(Panel(*args))
        return self.panels[-1]

    def start_in_window_control_mode(self):
        write_hive({"area": 3, "sound": 1})
        program, window = self.start_shown()
        ring = wait_for(ring_windows, what="the ring at start")[0]
        return program, window, ring

    def test_ring_sits_one_pixel_outside_the_window_under_the_pointer_and_follows_it(self):
        self.panel(300, 200, 200, 100, 0x3366CC)
        self.panel(900, 700, 40, 30, 0xCC6633)
        point_at(400, 250)
        program, window, ring = self.start_in_window_control_mode()
        wait_for(lambda: geometry(ring) == (299, 199, 202, 102), what="the ring around the panel")

        # On the screen: dashes of black and white on the ring, and inside it, untouched,
        # the panel's own pixels (the ring's window is shaped to the ring alone).
        pixels = screen_rgb(299, 199, 202, 102)
        self.assertEqual(len(pixels), 202 * 102 * 3)
        at = lambda x, y: pixels[(y * 202 + x) * 3:(y * 202 + x) * 3 + 3]
        ring_pixels = ([at(x, 0) for x in range(202)] + [at(x, 101) for x in range(202)] +
                       [at(0, y) for y in range(1, 101)] + [at(201, y) for y in range(1, 101)])
        self.assertEqual(set(ring_pixels), {BLACK, WHITE})
        blacks = ring_pixels.count(BLACK)
        self.assertAlmostEqual(blacks / len(ring_pixels), 5 / 8, delta=0.02,
                               msg="five black to three white")
        inside = {at(x, y) for x in range(1, 201) for y in range(1, 101)}
        self.assertEqual(inside, {b"\x33\x66\xcc"})

        point_at(910, 710)
        wait_for(lambda: geometry(ring) == (899, 699, 42, 32), what="the ring to follow")

        # Onto the program's own main window: outlined with its window manager frame.
        frame = [int(v) for v in re.findall(r"\d+", xprop(window, "_NET_FRAME_EXTENTS"))]
        x, y, width, height = geometry(window)
        left, right, top, bottom = frame
        point_at(x + 20, y + height - 10)
        wait_for(lambda: geometry(ring) == (x - left - 1, y - top - 1, width + left + right + 2,
                                            height + top + bottom + 2),
                 what="the ring around the main window's frame")
        self.assertTrue(program.running())

    def test_ring_hands_the_keyboard_focus_back_to_the_main_window(self):
        program, window, ring = self.start_in_window_control_mode()
        focus = lambda: int(run("xdotool", "getwindowfocus").stdout.strip() or 0)
        wait_for(lambda: focus() == window, what="the main window's focus")
        run("xdotool", "windowfocus", str(ring))
        wait_for(lambda: focus() == window, what="the focus back on the main window")
        self.assertTrue(program.running())
