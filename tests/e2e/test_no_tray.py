"""A desktop without a notification area: the program still runs and can be shown."""
import os
import subprocess
import unittest

from pictaro import BIN, main_windows, run, wait_for


class NoTrayHostTest(unittest.TestCase):
    def setUp(self):
        # A bare desktop of its own: no window manager and no tray host.
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "800x600x24", "-noreset",
             "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        self.env = dict(os.environ, DISPLAY=f":{number}")
        self.program = None

    def tearDown(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        self.xvfb.terminate()
        self.xvfb.wait()

    def windows(self):
        saved = os.environ["DISPLAY"]
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        try:
            return main_windows()
        finally:
            os.environ["DISPLAY"] = saved

    def test_hidden_start_without_tray_host_is_shown_by_a_later_start(self):
        self.program = subprocess.Popen([BIN, "/start"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The later start may come before the first has begun listening; repeat it as a
        # user would until the window shows.
        def shown():
            self.assertIsNone(self.program.poll(), "the program ended without a tray host")
            run(BIN, env=self.env)
            return self.windows()
        wait_for(shown, interval=0.3, what="the window shown by a later start")
