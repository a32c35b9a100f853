"""One running instance per session: starts, requests from later starts, ends."""
import os
import subprocess
import sys
import time

from pictaro import (BIN, HIVE, KEY, DesktopTest, active_window, close_window, main_windows,
                     read_hive, run, settings, tray_icons, wait_for)


class FirstStartTest(DesktopTest):
    def test_first_start_shows_window_and_tray_icon_and_writes_only_saveto(self):
        program, window = self.start_shown()
        wait_for(tray_icons, what="the tray icon")
        print(f"\nstart-up to tray icon: {time.monotonic() - program.started:.3f} s",
              file=sys.stderr)
        self.assertEqual(settings(), {"saveto": 0})
        self.assertEqual(list(read_hive()), ["Software", r"Software\Varnhold", KEY])

    def test_start_switch_starts_in_the_tray_only(self):
        self.start("/start")
        wait_for(tray_icons, what="the tray icon")
        time.sleep(0.3)
        self.assertEqual(main_windows(), [])

    def test_tray_icon_click_shows_the_window(self):
        self.start("/start")
        _, x, y = wait_for(tray_icons, what="the tray icon")[0]
        run("xdotool", "mousemove", str(x), str(y), "click", "1")
        wait_for(main_windows, what="the main window after a click on the icon")

    def test_inst_registers_the_autostart_entry_before_settings_load(self):
        self.start_shown("/inst")
        entry = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "Pictaro.desktop")
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(f'Exec="{os.path.realpath(BIN)}" /start', text)


class LaterStartTest(DesktopTest):
    def test_close_box_hides_and_a_later_start_brings_the_window_forward(self):
        program, window = self.start_shown()
        close_window(window)
        wait_for(lambda: not main_windows(), what="the window to hide")
        self.assertTrue(program.running(), "the close box ended the program")

        later = run(BIN)
        self.assertEqual(later.returncode, 0)
        wait_for(lambda: main_windows() == [window], what="the same window to come back")
        wait_for(lambda: active_window() == window, what="the window to be active")
        self.assertTrue(program.running())

    def test_later_start_switch_leaves_the_instance_alone(self):
        self.start("/start")
        wait_for(tray_icons, what="the tray icon")
        self.assertEqual(run(BIN, "/start").returncode, 0)
        time.sleep(0.5)
        self.assertEqual(main_windows(), [])

    def test_switches_are_case_sensitive(self):
        self.start("/start")
        wait_for(tray_icons, what="the tray icon")
        # "/START" is no switch at all: a plain later start, which shows the window.
        self.assertEqual(run(BIN, "/START").returncode, 0)
        wait_for(main_windows, what="the window shown by a plain later start")

    def test_simultaneous_starts_make_exactly_one_instance(self):
        starts = [self.start() for _ in range(4)]
        wait_for(main_windows, what="a main window")
        time.sleep(1.0)
        running = [p for p in starts if p.running()]
        self.assertEqual(len(running), 1, "more than one start became the running instance")
        self.assertEqual(len(main_windows()), 1)
        for p in starts:
            if p is not running[0]:
                self.assertEqual(p.wait(), 0)


class EndTest(DesktopTest):
    def test_uninst_ends_the_running_instance_within_about_a_second(self):
        program, _ = self.start_shown()
        began = time.monotonic()
        self.assertEqual(run(BIN, "/uninst").returncode, 0)
        self.assertEqual(program.wait(timeout=2), 0)
        self.assertLess(time.monotonic() - began, 3.0)
        wait_for(lambda: not tray_icons(), what="the tray icon to go")

    def test_uninst_without_an_instance_starts_nothing(self):
        result = run(BIN, "/uninst")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(main_windows(), [])
        self.assertFalse(os.path.exists(HIVE), "a quit request created settings")

    def test_end_of_session_closes_without_asking(self):
        program, _ = self.start_shown()
        program.proc.terminate()
        self.assertEqual(program.wait(timeout=5), 0)

    def test_killed_instance_leaves_the_hive_intact_and_the_next_start_works(self):
        program, _ = self.start_shown()
        wait_for(tray_icons, what="the tray icon")
        program.proc.kill()
        program.wait()
        self.start_shown()
        self.assertEqual(settings(), {"saveto": 0})
