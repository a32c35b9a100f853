"""Two monitors side by side at scale 2: the region frame on the right-hand one, away from
(0, 0), captures exactly its hole. Xvfb and Xephyr report one RandR monitor only, so this
runs on an X server of its own: Xorg with the dummy driver, whose second output is set
up with xrandr as a user's display settings would."""
import os
import shutil
import subprocess
import tempfile
import unittest

from pictaro import (FRAME_BORDER, FRAME_HEAD, DesktopTest, capture_with_screen, geometry, rgb,
                     run, show_swirl, wait_for, windows_with_role, write_hive)

DESKTOP = os.path.join(os.environ.get("HOME", ""), "Desktop")
DUMMY_DRIVER = "/usr/lib/xorg/modules/drivers/dummy_drv.so"
HEAD = FRAME_HEAD
BORDER = FRAME_BORDER
CONFIG = """Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3200 1200
  EndSubSection
EndSection
"""


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("Xorg") and os.path.exists(DUMMY_DRIVER),
                     "needs root, Xorg and its dummy driver")
class TwoScaledMonitorsTest(DesktopTest):
    def setUp(self):
        super().setUp()
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder, True)
        config = os.path.join(folder, "xorg.conf")
        with open(config, "w") as f:
            f.write(CONFIG)
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xorg", "-config", config, "-noreset", "-nolisten", "tcp", "-logfile",
             os.path.join(folder, "xorg.log"), "-displayfd", str(write)],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        self.addCleanup(lambda: (self.server.terminate(), self.server.wait()))
        self.assertTrue(number, "Xorg did not start")
        saved = os.environ["DISPLAY"]
        self.addCleanup(os.environ.__setitem__, "DISPLAY", saved)
        os.environ["DISPLAY"] = f":{number}"
        # The second output, right of the first: monitors at (0, 0) and (1600, 0).
        run("xrandr", "--addmode", "DUMMY1", "1600x1200")
        run("xrandr", "--output", "DUMMY1", "--mode", "1600x1200", "--right-of", "DUMMY0")
        self.assertIn("+1600+0", run("xrandr", "--listmonitors").stdout)

    def test_a_region_on_the_right_hand_monitor_at_scale_two_is_exactly_the_hole(self):
        show_swirl(self, "500x400", "red-blue", 180, 1650, 120)
        # Stored in physical pixels, as every place and size is.
        write_hive({"area": 1, "left": 1701, "top": 101, "width": 301, "height": 201})
        self.start(env=dict(os.environ, QT_SCALE_FACTOR="2"))
        frame = wait_for(lambda: windows_with_role("TFrmArea"), what="the region frame")[0]
        # Qt places windows in whole logical pixels: two physical ones at scale 2.
        wait_for(lambda: geometry(frame) == (1702, 102, 314, 264),
                 what="the frame where it was stored, on the right-hand monitor")
        x, y, width, height = geometry(frame)
        inside = (x + BORDER, y + 2 * HEAD + BORDER, width - 2 * BORDER,
                  height - 2 * HEAD - 2 * BORDER)

        # The frame's dashes change colour by themselves: only the hole is waited on.
        shot, screen = capture_with_screen(DESKTOP, inside)
        self.assertEqual(run("identify", "-format", "%w %h", shot).stdout, "%d %d" % inside[2:])
        self.assertEqual(rgb(shot), rgb(screen, inside),
                         "the capture differs from what the hole showed")
