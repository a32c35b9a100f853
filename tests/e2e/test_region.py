"""The region frame on the real program: where it shows, what a capture takes, moving and
sizing it with the mouse and the keys, the custom sizes, and all of it after a restart."""
import os
import time

from pictaro import (FRAME_BORDER, FRAME_HEAD, DesktopTest, capture_with_screen, close_window,
                     drag, geometry, keys, retry, rgb, run, settings, show_swirl, wait_for,
                     windows_with_role, write_hive)

DESKTOP = os.path.join(os.environ.get("HOME", ""), "Desktop")
HEAD = FRAME_HEAD
BORDER = FRAME_BORDER


def hole(frame_geometry):
    left, top, width, height = frame_geometry
    return (left + BORDER, top + HEAD + BORDER, width - 2 * BORDER, height - HEAD - 2 * BORDER)


    time.sleep(0.2)


class RegionFrameTest(DesktopTest):
    def frame(self):
        return wait_for(lambda: windows_with_role("TFrmArea"), what="the region frame")[0]

    def settled(self, frame, expected):
        return wait_for(lambda: geometry(frame) == expected, what=f"the frame at {expected}",
                        timeout=5)

    def quit_and_restart(self, program):
        self.start("/uninst").wait()
        self.assertEqual(program.wait(), 0)
        return self.start()

    def test_first_choice_shows_a_centred_frame_whose_hole_is_the_capture(self):
        # Something with many colours lies under the hole: a gradient in its own window.
        show_swirl(self, "700x500", "red-blue", 180, 600, 300)
        program, window = self.start_shown()

        # The capture area list: the second entry, the region.
        def choose_region():
            run("xdotool", "mousemove", "--window", str(window), "80", "40", "click", "1")
            time.sleep(0.3)
            keys("Down", "Return")
        frame = retry(choose_region, lambda: windows_with_role("TFrmArea"), "the region frame")[0]
        self.settled(frame, ((1920 - 492) // 2, (1080 - 397) // 2, 492, 397))
        self.assertEqual(settings().get("area"), 1)

        shot, screen = capture_with_screen(DESKTOP, hole(geometry(frame)))
        self.assertEqual(run("identify", "-format", "%w %h", shot).stdout, "480 360")
        self.assertEqual(rgb(shot), rgb(screen, hole(geometry(frame))),
                         "the capture differs from what the hole showed")
        self.assertTrue(program.running())

    def test_at_scale_two_the_capture_is_exactly_the_hole(self):
        show_swirl(self, "500x400", "green-yellow", 200, 850, 250)
        # Stored in physical pixels; at scale 2 the head is 50 of them.
        write_hive({"area": 1, "left": 900, "top": 300, "width": 300, "height": 200})
        self.start(env=dict(os.environ, QT_SCALE_FACTOR="2"))
        frame = self.frame()
        self.settled(frame, (900, 300, 312, 262))
        x, y, width, height = geometry(frame)
        inside = (x + BORDER, y + 2 * HEAD + BORDER, width - 2 * BORDER,
                  height - 2 * HEAD - 2 * BORDER)

        shot, screen = capture_with_screen(DESKTOP, inside)
        self.assertEqual(run("identify", "-format", "%w %h", shot).stdout, "300 200")
        self.assertEqual(rgb(shot), rgb(screen, inside),
                         "the capture differs from what the hole showed")

    def test_mouse_and_keys_move_and_size_it_and_it_comes_back(self):
        write_hive({"area": 1, "left": 200, "top": 150, "width": 400, "height": 300})
        program = self.start()
        frame = self.frame()
        self.settled(frame, (200, 150, 412, 337))

        drag(200 + 150, 150 + 10, 200 + 150 + 100, 150 + 10 + 50)  # the head moves it
        self.settled(frame, (300, 200, 412, 337))
        drag(300 + 411, 200 + 336, 300 + 411 + 40, 200 + 336 + 30)  # the bottom-right corner sizes it
        self.settled(frame, (300, 200, 452, 367))

        # A click on the head gives the frame the keys; it must not leave the window
        # manager moving the frame.
        run("xdotool", "mousemove", "450", "210", "click", "1")
        time.sleep(0.3)
        keys("Right", "shift+Right", "ctrl+Down", "ctrl+shift+Down", "Up")
        self.settled(frame, (301, 199, 453, 378))
        # Neither Alt+F4 nor the window manager's close command closes the frame.
        keys("alt+F4")
        close_window(frame)
        time.sleep(0.5)
        self.assertEqual(windows_with_role("TFrmArea"), [frame])

        program = self.quit_and_restart(program)
        self.assertEqual(geometry(self.frame()), (301, 199, 453, 378))
        self.assertEqual({k: settings()[k] for k in ("left", "top", "width", "height")},
                         {"left": 301, "top": 199, "width": 441, "height": 341})

    def test_custom_sizes_apply_and_persist(self):
        write_hive({"area": 1, "left": 100, "top": 100})
        program = self.start()
        frame = self.frame()
        self.settled(frame, (100, 100, 492, 397))

        def size_menu(downs, check, what):
            def choose():
                keys("Escape")
                run("xdotool", "mousemove", "250", "110", "click", "3")
                time.sleep(0.4)
                keys(*["Down"] * downs, "Return")
            return retry(choose, check, what)

        # "설정하기" (settings) is the fourth entry.
        dialog = size_menu(4, lambda: windows_with_role("TFrmSize"), "the sizes dialog")[0]
        time.sleep(0.5)
        left, top, _, _ = geometry(dialog)

        def type_first_size():
            run("xdotool", "windowactivate", "--sync", str(dialog))
            run("xdotool", "mousemove", str(left + 8 + 64 + 20), str(top + 8 + 29 + 12),
                "click", "1")
            keys("ctrl+a", "5", "0", "0", "Tab", "ctrl+a", "3", "0", "0")
            run("xdotool", "mousemove", str(left + 8 + 296 + 30), str(top + 8 + 28 + 12),
                "click", "1")
        retry(type_first_size, lambda: geometry(frame) == (100, 100, 512, 337),
              "the first size applied")
        wait_for(lambda: settings().get("width_1") == 500 and settings().get("height_1") == 300,
                 what="the first size stored")
        self.assertEqual(settings().get("width_2"), 640)

        program = self.quit_and_restart(program)
        frame = self.frame()
        size_menu(2, lambda: geometry(frame) == (100, 100, 652, 517), "the second size, 640x480")
        size_menu(1, lambda: geometry(frame) == (100, 100, 512, 337), "the first size as stored")
