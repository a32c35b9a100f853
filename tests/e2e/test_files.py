"""Capture files as other programs read them."""
import os
import subprocess
import time

from pictaro import DESKTOP, DesktopTest, desktop_files, run, wait_for, write_hive


class BmpReadersTest(DesktopTest):
    def test_a_bmp_capture_is_opaque_to_imagemagick_and_ffmpeg(self):
        write_hive({"saveto": 3})
        self.start_shown()
        time.sleep(0.3)
        run("xdotool", "key", "Print")
        wait_for(lambda: desktop_files() == ["P-001.bmp"], what="P-001.bmp on the desktop")
        path = os.path.join(DESKTOP, "P-001.bmp")
        wait_for(lambda: os.path.getsize(path) > 0, what="the file to be complete")
        # Each reader's smallest alpha over the whole image: 255 (or 1.0) is opaque.
        magick = run("convert", path, "-alpha", "extract", "-format", "%[fx:minima]", "info:")
        self.assertEqual(magick.stdout.strip(), "1", magick.stderr)
        ffmpeg = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt",
                                 "rgba", "-"], capture_output=True, timeout=30)
        self.assertEqual(ffmpeg.returncode, 0, ffmpeg.stderr)
        self.assertEqual(len(ffmpeg.stdout), 1920 * 1080 * 4)
        self.assertEqual(min(ffmpeg.stdout[3::4]), 255)
