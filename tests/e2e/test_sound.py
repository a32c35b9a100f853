"""The capture sound reaches the sound server, around the capture, without holding it up."""
import array
import os
import subprocess
import threading

from pictaro import DesktopTest, run, wait_for, write_hive

DESKTOP = os.path.join(os.environ.get("HOME", ""), "Desktop")


RATE = 11025  # samples a second, two bytes each


class Recorder:
    """What the null sink plays, as 16-bit mono samples, gathered as they come."""

    def __init__(self):
        self.data = bytearray()
        self.peak, self.scanned = 0, 0
        self.process = subprocess.Popen(
            ["ffmpeg", "-v", "error", "-f", "pulse", "-i", "vsink.monitor", "-t", "60", "-ac", "1",
             "-ar", str(RATE), "-f", "s16le", "-flush_packets", "1", "-"], stdout=subprocess.PIPE)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        while chunk := self.process.stdout.read1(4096):
            self.data += chunk

    def seconds(self):
        return len(self.data) / (2 * RATE)

    def loudest(self):
        """The loudest sample so far."""
        end = len(self.data) // 2 * 2
        samples = array.array("h", bytes(self.data[self.scanned:end]))
        self.peak = max([self.peak, *(abs(s) for s in samples)])
        self.scanned = end
        return self.peak

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=15)
        self.reader.join(timeout=15)


class CaptureSoundTest(DesktopTest):
    def capture_while_recording(self):
        """Presses Print while the null sink's sound is recorded; the recorder goes on."""
        if "PULSE_SERVER" not in os.environ:
            self.skipTest("no sound server")
        self.start_shown()
        recorder = Recorder()
        self.addCleanup(recorder.stop)
        # The sound server's stream runs: what plays from now on is heard.
        wait_for(lambda: recorder.seconds() >= 0.2, timeout=30, what="the recorder's first sound")
        run("xdotool", "key", "Print")
        wait_for(lambda: os.path.exists(os.path.join(DESKTOP, "P-001.png")), what="the capture")
        return recorder

    def test_sound_plays_with_a_capture(self):
        recorder = self.capture_while_recording()
        wait_for(lambda: recorder.loudest() > 500, timeout=30, what="the capture sound")

    def test_no_sound_when_switched_off(self):
        write_hive({"sound": 1})
        recorder = self.capture_while_recording()
        # The sound, half a second long, would have begun by the time the file is there:
        # two seconds of the stream past it would hold it, delays of the server included.
        after = recorder.seconds()
        wait_for(lambda: recorder.seconds() >= after + 2.0, timeout=30,
                 what="two seconds of sound after the capture")
        self.assertLess(recorder.loudest(), 100, "a sound played though off")
