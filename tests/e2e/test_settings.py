"""Settings as the user changes them on the real window: each change is on disk at once."""
import os
import time

from pictaro import (HIVE, DesktopTest, message_boxes, read_hive, retry, run, settings, wait_for,
                     write_hive)


def open_menu(window):
    # A right click on the window's empty lower part opens the main menu.
    run("xdotool", "mousemove", "--window", str(window), "100", "170", "click", "3")
    time.sleep(0.3)


def keys(*names):
    run("xdotool", "key", "--delay", "60", *names)


def choose(window, steps, check, what):
    """Opens the main menu, walks it with the keys of steps(), and waits for check() (an
    idempotent choice, so it may be made again)."""
    def walk():
        keys("Escape", "Escape")
        open_menu(window)
        steps()
    return retry(walk, check, what)


def submenu(downs, *then):
    """Opens the main menu's item after `downs` steps as a submenu, then presses `then`."""
    keys(*["Down"] * downs, "Right")
    time.sleep(0.4)  # a submenu opens after a short delay; keys before it go astray
    keys(*then)


class MenuSettingsTest(DesktopTest):
    def test_menu_choices_and_lists_are_stored_the_moment_they_change(self):
        program, window = self.start_shown()
        wait_for(lambda: settings().get("saveto") == 0, what="the start-up write")

        # Capture sound > none.
        choose(window, lambda: submenu(7, "Return"), lambda: settings().get("sound") == 1,
               '"sound" = 1')
        # File naming > date and time: the third line stores 2.
        choose(window, lambda: submenu(5, "Down", "Down", "Return"),
               lambda: settings().get("append") == 2, '"append" = 2')
        # Mouse cursor off (a toggle: check the state before trying again).
        if settings().get("mouse") != 0:
            choose(window, lambda: keys(*["Down"] * 8, "Return"),
                   lambda: settings().get("mouse") == 0, '"mouse" = 0')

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


class QuitTest(DesktopTest):
    def quit_from_menu(self, window):
        open_menu(window)
        keys(*["Down"] * 10, "Return")
        return wait_for(message_boxes, what="the question before quitting")[0]

    def test_quitting_asks_first_and_no_keeps_the_program(self):
        program, window = self.start_shown()
        self.quit_from_menu(window)
        time.sleep(0.3)
        keys("Return")  # the default answer is No
        wait_for(lambda: not message_boxes(), what="the question to go")
        time.sleep(0.3)
        self.assertTrue(program.running(), "the program quit without a yes")

        self.quit_from_menu(window)
        time.sleep(0.3)
        keys("alt+y")
        self.assertEqual(program.wait(timeout=5), 0)


class DamagedSettingsTest(DesktopTest):
    def test_damaged_settings_file_is_kept_aside_and_the_program_runs_on_defaults(self):
        damaged = b"this is not a registry file\x00\xff\n"
        os.makedirs(os.path.dirname(HIVE), exist_ok=True)
        with open(HIVE, "wb") as f:
            f.write(damaged)
        program, _ = self.start_shown(focus=False)  # the notice takes the focus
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
