"""A desktop without a notification area: the program still runs and can be shown."""
import os
import subprocess
import tempfile
import time
import unittest

from pictaro import BIN, close_window, main_windows, run, wait_for, xprop

DESKTOP = os.path.join(os.environ.get("HOME", ""), "Desktop")
# A window manager that binds no keys (the stock bindings take Print).
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc"><keyboard></keyboard></openbox_config>
"""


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

    def on_display(self, action):
        saved = os.environ["DISPLAY"]
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        try:
            return action()
        finally:
            os.environ["DISPLAY"] = saved

    def windows(self):
        return self.on_display(main_windows)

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

    def test_closing_the_window_without_tray_host_minimises_it_and_the_hotkey_still_works(self):
        rc = os.path.join(tempfile.mkdtemp(), "rc.xml")
        with open(rc, "w") as f:
            f.write(OPENBOX_RC)
        wm = subprocess.Popen(["openbox", "--sm-disable", "--config-file", rc], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (wm.terminate(), wm.wait()))
        wait_for(lambda: "window id" in self.on_display(
            lambda: run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout),
            what="openbox to manage the display")
        self.program = subprocess.Popen([BIN], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        window = wait_for(self.windows, what="the main window")[0]
        self.on_display(lambda: close_window(window))
        # Minimised, not withdrawn: the window manager still lists it, to be restored.
        wait_for(lambda: "Iconic" in self.on_display(lambda: xprop(window, "WM_STATE")),
                 what="the window to be minimised")
        self.assertIsNone(self.program.poll(), "closing the window ended the program")
        self.on_display(lambda: run("xdotool", "key", "Print"))
        shot = os.path.join(DESKTOP, "P-001.png")
        self.addCleanup(lambda: os.path.exists(shot) and os.remove(shot))
        wait_for(lambda: os.path.exists(shot), what="a capture by the hotkey")
