"""Settings as the user changes them on the real window: each change is on disk at once."""
import os
import time

from pictaro import HIVE, DesktopTest, message_boxes, read_hive, run, settings, wait_for, write_hive


def open_menu(window):
    # A right click on the window's empty lower part opens the main menu.
    run("xdotool", "mousemove", "--window", str(window), "100", "170", "click", "3")
    time.sleep(0.3)


def keys(*names):
    run("xdotool", "key", "--delay", "60", *names)


class MenuSettingsTest(DesktopTest):
    def test_menu_choices_and_lists_are_stored_the_moment_they_change(self):
        program, window = self.start_shown()
        wait_for(lambda: settings().get("saveto") == 0, what="the start-up write")

        open_menu(window)  # capture sound > none
        keys(*["Down"] * 7, "Right", "Return")
        wait_for(lambda: settings().get("sound") == 1, what='"sound" = 1')

        open_menu(window)  # file naming > date and time (the third line stores 2)
        keys(*["Down"] * 5, "Right", "Down", "Down", "Return")
        wait_for(lambda: settings().get("append") == 2, what='"append" = 2')

        open_menu(window)  # mouse cursor off
        keys(*["Down"] * 8, "Return")
        wait_for(lambda: settings().get("mouse") == 0, what='"mouse" = 0')

        # The capture area list: the second entry, the region.
        run("xdotool", "mousemove", "--window", str(window), "80", "40", "click", "1")
        time.sleep(0.3)
        keys("Down", "Return")
        wait_for(lambda: settings().get("area") == 1, what='"area" = 1')
        self.assertTrue(program.running())

        # A new start reads back what was stored.
        program.stop()
        wait_for(lambda: not program.running(), what="the program to end")
        self.start_shown()
        self.assertEqual(settings(), {"saveto": 0, "sound": 1, "append": 2, "mouse": 0,
                                      "area": 1})


class DamagedSettingsTest(DesktopTest):
    def test_damaged_settings_file_is_kept_aside_and_the_program_runs_on_defaults(self):
        damaged = b"this is not a registry file\x00\xff\n"
        os.makedirs(os.path.dirname(HIVE), exist_ok=True)
        with open(HIVE, "wb") as f:
            f.write(damaged)
        program, _ = self.start_shown()
        # The user is told once, in a box of its own beside the main window.
        wait_for(message_boxes, what="the notice about the damaged file")
        with open(HIVE + ".bad", "rb") as f:
            self.assertEqual(f.read(), damaged)
        self.assertEqual(settings(), {"saveto": 0})

    def test_settings_written_by_an_earlier_run_are_used(self):
        write_hive({"saveto": 1, "jpeg_quality": 3, "language": "en", "path": "/tmp"})
        self.start_shown()
        stored = read_hive()
        self.assertEqual(settings(), {"saveto": 1, "jpeg_quality": 3, "language": "en",
                                      "path": "/tmp"})
        self.assertEqual(len(stored), 3)
