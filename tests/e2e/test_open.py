"""The save folder and the product page open with the desktop's opener, or say why not."""
import os
import shutil
import tempfile
import time

from netserve import LinkOpener
from pictaro import (HOME, DesktopTest, Pictaro, main_windows, message_boxes, run, wait_for,
                     write_hive)

SAVE = os.path.join(HOME, "Pictures")
# Places on the main window, in its own pixels.
OPEN_FOLDER = ("80", "140")
CREDIT_LINK = ("100", "174")
NO_OPENER = "pictaro: No program to open folders and links (xdg-open) is installed."
OPENER_FAILED = "pictaro: No program to open this is installed (xdg-open exit code 3)."


def click(window, place):
    run("xdotool", "mousemove", "--window", str(window), *place, "click", "1")


class OpenTest(DesktopTest):
    def setUp(self):
        super().setUp()
        os.makedirs(SAVE, exist_ok=True)
        write_hive({"language": "en", "path": SAVE, "saveto": 0})

    def start_with(self, env):
        program = Pictaro(env=env)
        self.programs.append(program)
        window = wait_for(main_windows, what="the main window")[0]
        return program, window

    def test_folder_button_and_credit_link_open_with_the_desktops_opener(self):
        opener = LinkOpener()
        self.addCleanup(shutil.rmtree, opener.dir, True)
        _, window = self.start_with(opener.env())
        click(window, OPEN_FOLDER)
        wait_for(lambda: opener.opened(), what="the folder to open")
        click(window, CREDIT_LINK)
        wait_for(lambda: len(opener.opened()) == 2, what="the product page to open")
        folder, page = opener.settle()
        self.assertEqual(folder, "file://" + SAVE)
        self.assertRegex(page, r"^https://[^/]+/pictaro\?v=\d+\.\d+\.\d+\.\d+$")
        self.assertEqual(message_boxes(), [])

    def test_without_a_working_opener_each_click_says_so_once(self):
        # No opener at all, and one that ends with a failure (xdg-open's 3: no program for
        # it is installed, as on a desktop without a file manager).
        empty = tempfile.mkdtemp(prefix="pictaro-path-", dir=HOME)
        failing = tempfile.mkdtemp(prefix="pictaro-path-", dir=HOME)
        for folder in (empty, failing):
            self.addCleanup(shutil.rmtree, folder, True)
        script = os.path.join(failing, "xdg-open")
        with open(script, "w") as f:
            f.write("#!/bin/sh\nexit 3\n")
        os.chmod(script, 0o755)
        env = {k: v for k, v in os.environ.items()
               if k not in ("BROWSER", "DEFAULT_BROWSER", "KDE_FULL_SESSION",
                            "GNOME_DESKTOP_SESSION_ID")}
        for opener, path, said in (("no opener", empty, NO_OPENER),
                                   ("xdg-open exits 3", failing, OPENER_FAILED)):
            for what, place, target in (("Open Folder", OPEN_FOLDER, SAVE),
                                        ("the credit link", CREDIT_LINK, "https://")):
                with self.subTest(f"{what} with {opener}"):
                    program, window = self.start_with(dict(env, PATH=path))
                    click(window, place)
                    wait_for(message_boxes, what=f"the message after {what}")
                    time.sleep(0.5)
                    self.assertEqual(len(message_boxes()), 1)
                    lines = program.output().splitlines()
                    self.assertEqual(lines.count(said), 1, lines)
                    at = lines.index(said)
                    self.assertTrue(lines[at + 1].startswith(target), lines[at:])
                    self.assertTrue(program.running())
                    program.stop()
                    self.programs.remove(program)
                    wait_for(lambda: not main_windows() and not message_boxes(),
                             what="the program to end")
