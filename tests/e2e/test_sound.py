"""The capture sound reaches the sound server, around the capture, without holding it up."""
import array
import os
import subprocess
import time

from pictaro import DesktopTest, run, wait_for, write_hive

DESKTOP = os.path.join(os.environ.get("HOME", ""), "Desktop")


class CaptureSoundTest(DesktopTest):
    def record(self, seconds):
        # What the null sink plays for a while, as 16-bit mono samples.
        return subprocess.Popen(
            ["ffmpeg", "-v", "error", "-f", "pulse", "-i", "vsink.monitor", "-t", str(seconds),
             "-ac", "1", "-ar", "11025", "-f", "s16le", "-"], stdout=subprocess.PIPE)

    def loudest(self, recorder):
        data = recorder.communicate(timeout=15)[0]
        self.assertGreater(len(data), 11025, "the recording is too short to tell")
        samples = array.array("h", data[: len(data) // 2 * 2])
        return max(abs(s) for s in samples)

    def loudest_around_a_capture(self):
        if "PULSE_SERVER" not in os.environ:
            self.skipTest("no sound server")
        self.start_shown()
        recorder = self.record(3)
        time.sleep(0.8)
        run("xdotool", "key", "Print")
        wait_for(lambda: os.path.exists(os.path.join(DESKTOP, "P-001.png")),
                 what="the capture")
        return self.loudest(recorder)

    def test_sound_plays_with_a_capture(self):
        self.assertGreater(self.loudest_around_a_capture(), 500, "no capture sound was heard")

    def test_no_sound_when_switched_off(self):
        write_hive({"sound": 1})
        self.assertLess(self.loudest_around_a_capture(), 100, "a sound played though off")
