"""A desktop without a notification area: the program still runs and can be shown."""
import os
import subprocess
import time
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
        # The later start must find the first one running: wait for its socket.
        socket = os.path.join(os.environ["XDG_RUNTIME_DIR"], "pictaro", "TFrmPictaro.sock")
        wait_for(lambda: os.path.exists(socket), what="the first start to listen")
        time.sleep(0.5)
        self.assertIsNone(self.program.poll(), "the program ended without a tray host")
        self.assertEqual(self.windows(), [], "a /start showed the window")
        self.assertEqual(run(BIN, env=self.env).returncode, 0)
        wait_for(self.windows, what="the window shown by a later start")
