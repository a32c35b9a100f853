"""Settings as the user changes them on the real window: each change is on disk at once."""
import os
import shutil
import subprocess
import time

from pictaro import (HIVE, DesktopTest, main_windows, message_boxes, read_hive, retry, run,
                     settings, wait_for, windows_with_role, write_hive)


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


# The three capture items (the separator below them takes no step) come first.
CAPTURE_ITEMS = 3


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
        choose(window, lambda: submenu(CAPTURE_ITEMS + 7, "Return"), lambda: settings().get("sound") == 1,
               '"sound" = 1')
        # File naming > date and time: the third line stores 2.
        choose(window, lambda: submenu(CAPTURE_ITEMS + 5, "Down", "Down", "Return"),
               lambda: settings().get("append") == 2, '"append" = 2')
        # Mouse cursor off (a toggle: check the state before trying again).
        if settings().get("mouse") != 0:
            choose(window, lambda: keys(*["Down"] * (CAPTURE_ITEMS + 8), "Return"),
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
        keys("Up", "Return")  # Quit is the menu's last item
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
        folder = os.path.join(os.environ["HOME"], "captures")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        # JPG at the fourth quality (70), in English, into the folder, framing a region.
        stored = {"saveto": 1, "jpeg_quality": 3, "language": "en", "path": folder, "area": 1}
        write_hive(stored)
        # The stored language wins over the user's locale. The hotkey is taken before the
        # main window shows.
        self.start(env=dict(os.environ, LANG="ja_JP.UTF-8"))
        wait_for(main_windows, what="the main window")
        # The region frame's title is in the language of the interface.
        frame = wait_for(lambda: windows_with_role("TFrmArea"), what="the region frame")[0]
        self.assertEqual(run("xdotool", "getwindowname", str(frame)).stdout.strip(),
                         "Capture region - Pictaro")
        run("xdotool", "key", "Print")
        wait_for(lambda: "P-001.jpg" in os.listdir(folder), what="P-001.jpg in the stored folder")
        self.assertEqual(os.listdir(folder), ["P-001.jpg"])
        shot = os.path.join(folder, "P-001.jpg")
        self.assertEqual(run("identify", "-format", "%m %Q", shot).stdout, "JPEG 70")
        desktop = os.path.join(os.environ["HOME"], "Desktop")
        self.assertEqual(os.listdir(desktop) if os.path.isdir(desktop) else [], [])
        # Nothing was rewritten on the way.
        self.assertEqual(settings(), stored)
        self.assertEqual(len(read_hive()), 3)


class SettingsThatCannotLockTheUserOutTest(DesktopTest):
    """Whatever the settings file holds or wherever it lies, the program starts, says
    what it did about it in one notice, and the hotkey works."""

    FOLDER = os.path.dirname(HIVE)

    def tearDown(self):
        try:
            super().tearDown()
        finally:
            if os.path.ismount(self.FOLDER):
                subprocess.run(["umount", "-l", self.FOLDER], check=False)

    def test_every_settings_file_starts_the_program_with_one_notice(self):
        def wrong_type():
            write_hive({"width": "480", "append": 2})

        def fifo():
            os.makedirs(self.FOLDER, exist_ok=True)
            os.mkfifo(HIVE)

        def huge():
            os.makedirs(self.FOLDER, exist_ok=True)
            with open(HIVE, "wb") as f:
                f.truncate(50 * 1024 * 1024)

        def read_only_folder():
            # Root writes anywhere a mode allows nothing; a read-only file system stops it.
            os.makedirs(self.FOLDER, exist_ok=True)
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", self.FOLDER],
                           check=True)
            write_hive({"append": 2, "language": "en"})
            subprocess.run(["mount", "-o", "remount,ro", self.FOLDER], check=True)

        moved = f"pictaro: The settings file {HIVE} could not be read and was moved aside to " \
                f"{HIVE}.bad; Pictaro now uses its default settings."
        cases = [
            ("wrong type", wrong_type,
             'pictaro: The stored setting "width" is not valid; Pictaro uses its default '
             "instead.", True),
            ("fifo", fifo, moved, False),
            ("50 MB", huge, moved, False),
            ("read-only folder", read_only_folder,
             f"pictaro: Settings cannot be saved to {HIVE}: the folder cannot be written to. "
             "Changes last only until Pictaro quits.", True),
        ]
        env = dict(os.environ, LANG="en_US.UTF-8", LC_ALL="", LC_MESSAGES="")
        for what, prepare, notice, dated in cases:
            with self.subTest(what):
                prepare()
                program = self.start(env=env)
                wait_for(main_windows, what="the main window")
                wait_for(message_boxes, what="the notice")
                time.sleep(0.5)  # a second box would have shown by now
                self.assertEqual(len(message_boxes()), 1)
                notices = [line for line in program.output().splitlines()
                           if line.startswith("pictaro: ")]
                self.assertEqual(notices, [notice])
                # The rest of the settings were applied: "append" 2 names by date and time.
                run("xdotool", "key", "Print")
                desktop = os.path.join(os.environ["HOME"], "Desktop")
                files = wait_for(lambda: [f for f in os.listdir(desktop) if f.startswith("P-")],
                                 what="a capture")
                self.assertEqual(len(files[0]), len("P-20261213-024500.png") if dated
                                 else len("P-001.png"), files)
                program.stop()
                self.programs.remove(program)
                wait_for(lambda: not main_windows() and not message_boxes(),
                         what="the program to end")
                if os.path.ismount(self.FOLDER):
                    subprocess.run(["umount", "-l", self.FOLDER], check=True)
                subprocess.run(["rm", "-rf", self.FOLDER], check=True)
                for name in os.listdir(desktop):
                    os.remove(os.path.join(desktop, name))
