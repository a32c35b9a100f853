"""The window highlighter on the real program: a dashed ring one pixel outside the window
under the pointer, following it, and never keeping the keyboard focus."""
import re

from pictaro import (DesktopTest, Panel, geometry, run, screen_rgb, wait_for, windows_with_role,
                     write_hive, xprop)

BLACK, WHITE = b"\x00\x00\x00", b"\xff\xff\xff"


def ring_windows():
    return windows_with_role("TFrmLine")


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
