"""The installed Debian package as a desktop runs it. scripts/check-package installs the
package and runs this module; without the package it is skipped."""
import os
import re
import shutil
import time
import unittest

from gi.repository import Gio

from pictaro import (HOME, DesktopTest, active_window, main_windows, retry, run, wait_for,
                     windows_with_role, xprop)

INSTALLED = os.environ.get("PICTARO_TEST_INSTALLED") == "1"


@unittest.skipUnless(INSTALLED, "needs the package installed (scripts/check-package)")
class InstalledPackageTest(DesktopTest):
    def tearDown(self):
        # The instance the action started; the installed program asks it to quit.
        run("/usr/bin/pictaro", "/uninst", timeout=10)
        super().tearDown()

    def test_capture_now_action_writes_a_capture(self):
        # Found where menus and docks look for it, and launched through its Exec line as
        # they launch it.
        entry = Gio.DesktopAppInfo.new("pictaro.desktop")
        self.assertIsNotNone(entry, "no pictaro.desktop on XDG_DATA_DIRS")
        self.assertEqual(entry.get_filename(), "/usr/share/applications/pictaro.desktop")
        self.assertEqual(shutil.which("pictaro"), "/usr/bin/pictaro")
        self.assertIn("capture", entry.list_actions())
        self.assertEqual(entry.get_action_name("capture"), "Capture now")

        entry.launch_action("capture", None)
        desktop = os.path.join(HOME, "Desktop")
        written = wait_for(lambda: [f for f in os.listdir(desktop) if f.startswith("P-")],
                           timeout=60, what="a capture on the desktop")
        self.assertEqual(written, ["P-001.png"])
        path = os.path.join(desktop, written[0])
        # Written whole: the screen's size, read back by another program.
        size = wait_for(lambda: run("identify", "-format", "%w %h", path).stdout,
                        what="a readable PNG")
        self.assertEqual(size, "1920 1080")

    def test_menu_entry_starts_the_program_and_the_web_page_area_finds_its_engine(self):
        Gio.DesktopAppInfo.new("pictaro.desktop").launch([], None)
        window = wait_for(main_windows, timeout=30, what="the main window")[0]
        wait_for(lambda: active_window() == window, what="the main window's focus")
        pid = int(re.search(r"= (\d+)", xprop(window, "_NET_WM_PID")).group(1))
        self.assertEqual(os.readlink(f"/proc/{pid}/exe"), "/usr/bin/pictaro")

        # "Capture webbrowser", the fifth capture area, loads the engine module from the
        # installed library folder and opens the browser window.
        def choose():
            run("xdotool", "key", "Escape")
            run("xdotool", "mousemove", "--window", str(window), "80", "40", "click", "1")
            time.sleep(0.5)
            run("xdotool", "key", "--delay", "60", "Home", "Down", "Down", "Down", "Down",
                "Return")
        retry(choose, lambda: windows_with_role("TFrmIExplorer"), "the browser window")
        module = "/usr/lib/x86_64-linux-gnu/pictaro/pictaro-webengine.so"
        with open(f"/proc/{pid}/maps", encoding="utf-8") as f:
            self.assertTrue(module in f.read(), f"the program has not loaded {module}")


if __name__ == "__main__":
    unittest.main()
