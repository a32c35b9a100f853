"""Pictaro in the tray of a headless GNOME session whose top bar hosts StatusNotifierItems
(the AppIndicator extension, enabled before the shell started): a capture from the tray
menu, opening the save folder, one instance per user and /uninst."""
import os
import shutil
import unittest

from gnome import Session
from gnomeshell import shell_eval, tray_choose, tray_items, tray_menu, window_titled, windows
from pictaro import rgb, wait_for

session = Session("tray", tray=True)

# An opener first on the program's PATH that notes what it was asked to open.
OPENER = """#!/bin/sh
printf '%s\\n' "$*" >> "$(dirname "$0")/opened.log"
"""


def setUpModule():
    session.start()
    unittest.addModuleCleanup(session.stop)


class TrayTest(unittest.TestCase):
    def setUp(self):
        # In the session's folder, which its user can reach (the test's own may not be).
        self.bin = os.path.join(session.dir, "opener")
        shutil.rmtree(self.bin, ignore_errors=True)
        session.make_folder(self.bin)
        opener = os.path.join(self.bin, "xdg-open")
        with open(opener, "w", encoding="utf-8") as f:
            f.write(OPENER)
        os.chmod(opener, 0o755)
        self.opened = os.path.join(self.bin, "opened.log")
        self.program = session.start_program(
            self, {"language": "en", "mouse": 0}, "/start",
            env={"PATH": self.bin + ":" + os.environ["PATH"]})
        self.item = wait_for(lambda: self.our_item(), timeout=30, interval=0.3,
                             what="the tray icon in the top bar")

    def our_item(self):
        for item in tray_items(session):
            try:
                if "Capture now" in tray_menu(session, item):
                    return item
            except AssertionError:
                continue  # an item whose program has just ended
        return None

    def opened_lines(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened, encoding="utf-8") as f:
            return f.read().splitlines()

    def test_the_tray_menu_captures_and_opens_the_save_folder(self):
        self.assertEqual(windows(session), [], "a /start showed a window")
        # The host draws the icon in the top bar.
        self.assertTrue(shell_eval(session, TOP_BAR_ICONS), "no icon of a tray item in the top bar")

        tray_choose(session, self.item, "Capture now")
        shot = os.path.join(session.desktop, "P-001.png")
        wait_for(lambda: os.path.exists(shot), timeout=30, what="the tray menu's capture")
        pixels = rgb(shot)
        self.assertEqual(len(pixels), 1920 * 1080 * 3)
        self.assertGreater(len({pixels[i:i + 3] for i in range(0, len(pixels), 3 * 97)}), 3,
                           "the capture is of one colour")

        # The menu opens the save folder too, through the desktop's opener.
        tray_choose(session, self.item, "Open Folder")
        wait_for(lambda: self.opened_lines() == ["file://" + session.desktop], timeout=30,
                 what="the save folder opened")

    def test_one_instance_per_user_and_uninst_ends_it(self):
        # A later start shows the running one's window and ends; no second tray icon.
        later = session.run(session.bin, timeout=30)
        self.assertEqual(later.returncode, 0, later.stderr)
        window_titled(session, "Pictaro", focused=False)
        self.assertEqual(len([w for w in windows(session) if w["title"] == "Pictaro"]), 1)
        self.assertEqual(len(tray_items(session)), 1, "a second tray icon")

        result = session.run(session.bin, "/uninst", timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.program.wait(timeout=20), 0)
        wait_for(lambda: self.our_item() is None and not windows(session), timeout=30,
                 what="the icon and the window to go")


# Whether the top bar shows an icon of a StatusNotifierItem (the extension's indicators).
TOP_BAR_ICONS = '''
Object.keys(imports.ui.main.panel.statusArea).some(k => k.toLowerCase().includes("appindicator"))
'''

if __name__ == "__main__":
    unittest.main()
