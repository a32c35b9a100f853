"""Recordings on a headless GNOME Wayland session through the desktop's screen cast,
started and stopped by the capture command as a user's key binding runs it: the whole
monitor and a region, each showing the screen for the time between the two presses with
the desktop asked only once, and a quit during a recording that leaves a film that
plays."""
import json
import os
import re
import subprocess
import tempfile
import time
import unittest

from gnome import Session
from pictaro import KEY, probe, read_hive, wait_for

session = Session("wayland-recording")


def setUpModule():
    session.start()
    unittest.addModuleCleanup(session.stop)


# The region frame's head and border around its hole; the frame's stored place.
HEAD, BORDER = 25, 6
LEFT, TOP, WIDTH, HEIGHT = 300, 200, 400, 300
HOLE = (LEFT + BORDER, TOP + HEAD + BORDER, WIDTH, HEIGHT)
# Where the pointer rests during the recordings: inside the region.
POINTER = (500, 380)

# A window over the whole monitor painted with blocks of random colours, still: a film
# off by one pixel, or of another part of the screen, shows other colours at every
# block's edge. Prints "shown" once it has been painted.
PATTERN = r'''
import random, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, GLib, GdkPixbuf
rng = random.Random(7)
rows = []
for y in range(0, 1080, 24):
    row = b"".join(bytes(rng.randrange(256) for _ in range(3)) * 32 for x in range(0, 1920, 32))
    rows.append(row * 24)
picture = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(b"".join(rows)),
                                          GdkPixbuf.Colorspace.RGB, False, 8, 1920, 1080, 1920 * 3)
window = Gtk.Window()
window.add(Gtk.Image.new_from_pixbuf(picture))
window.fullscreen()
window.show_all()
GLib.timeout_add(1500, lambda: print("shown", flush=True))
Gtk.main()
'''


def psnr(film, seconds, picture, crop, part=None):
    """The peak signal-to-noise ratio in dB of the film's frame at the time given against
    the rectangle crop=(x, y, w, h) of the picture, both in the film's pixel format; of
    the part (x, y, w, h) of the frame alone when given."""
    x, y, w, h = crop
    frame = "format=yuv420p"
    if part:
        frame = f"crop={part[2]}:{part[3]}:{part[0]}:{part[1]}," + frame
        x, y, w, h = x + part[0], y + part[1], part[2], part[3]
    result = subprocess.run(
        ["ffmpeg", "-nostdin", "-hide_banner", "-ss", f"{seconds:.2f}", "-i", film,
         "-i", picture, "-filter_complex",
         f"[0:v]{frame}[a];[1:v]crop={w}:{h}:{x}:{y},format=yuv420p[b];[a][b]psnr",
         "-frames:v", "1", "-f", "null", "-"], capture_output=True, text=True, timeout=60)
    found = re.search(r"PSNR .*average:(\S+)", result.stderr)
    if not found:
        raise AssertionError(f"no PSNR of {film} at {seconds}s: {result.stderr[-800:]}")
    return float(found.group(1))  # "inf" for the same pixels


def stray_pixels(film, seconds, picture, crop):
    """The pixels (x, y) of the film's frame at the time given that differ from the
    rectangle crop of the picture by more than coding explains: over 90 in a channel,
    both passed through the film's pixel format."""
    x, y, w, h = crop
    frames = []
    for source, cut in ((["-ss", f"{seconds:.2f}", "-i", film], ""),
                        (["-i", picture], f"crop={w}:{h}:{x}:{y},")):
        frames.append(subprocess.run(
            ["ffmpeg", "-nostdin", "-v", "error", *source, "-frames:v", "1", "-vf",
             cut + "format=yuv420p,format=rgb24", "-f", "rawvideo", "-"],
            capture_output=True, check=True, timeout=60).stdout)
    channels = {i // 3 for i, (a, b) in enumerate(zip(*frames)) if abs(a - b) > 90}
    return sorted((i % w, i // w) for i in channels)


def cast_nodes():
    """The video streams the compositor gives PipeWire for its screen casts."""
    result = session.run("pw-dump", timeout=30)
    if result.returncode != 0:
        raise AssertionError("pw-dump: " + result.stderr)
    return [o["id"] for o in json.loads(result.stdout)
            if o.get("type") == "PipeWire:Interface:Node"
            and (o.get("info") or {}).get("props", {}).get("media.class") == "Stream/Output/Video"]


class WaylandRecordingTest(unittest.TestCase):
    def setUp(self):
        session.clear(session.desktop)
        self.hive = os.path.join(session.config, "pictaro", "user.reg")
        # The leave to share the monitor that the desktop gave an earlier run.
        self.settings(session.env["PICTARO_TEST_CAST_TOKEN"])
        self.addCleanup(lambda: session.run(session.bin, "/uninst", timeout=30))
        pattern = session.popen("/usr/bin/python3", "-c", PATTERN, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True,
                                env={"GDK_BACKEND": "wayland", "NO_AT_BRIDGE": "1"})
        self.addCleanup(lambda: (pattern.terminate(), pattern.wait(), pattern.stdout.close()))
        self.assertEqual(pattern.stdout.readline().strip(), "shown", "the pattern did not show")

    def settings(self, token, mouse=0):
        values = {"language": "en", "mouse": mouse, "notify": 0, "left": LEFT, "top": TOP,
                  "width": WIDTH, "height": HEIGHT, "cast_token": token}
        session.write_hive(values)

    def stored(self, name):
        return read_hive(self.hive).get(KEY, {}).get(name, (None, None))[1]

    def capture(self, *options, timeout=60):
        result = session.run(session.bin, "--capture", *options, timeout=timeout)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def test_monitor_and_region_films_show_the_screen_for_the_time_between_the_presses(self):
        session.click_at(*POINTER)
        # The second recording is allowed by the leave the first one left in the settings:
        # an unanswered question of the desktop would hold it up. Each starts a fresh
        # instance, which reads "mouse cursor" as it starts.
        for area, crop, mouse in (("screen", (0, 0, 1920, 1080), 0), ("region", HOLE, 1)):
            with self.subTest(area):
                self.assertTrue(self.stored("cast_token"), "the desktop's leave was not kept")
                self.settings(self.stored("cast_token"), mouse)
                # The film begins while the start's command runs (it returns once the film
                # has begun) and ends while the stop's command runs: how long each takes to
                # reach the instance is the machine's, so the film is held to the times
                # around both.
                asked = time.monotonic()
                film = self.capture("--area", area, "--to", "mp4")
                started = time.monotonic()
                self.assertEqual(os.path.dirname(film), session.desktop)
                self.assertTrue(cast_nodes(), "no screen cast while recording")
                time.sleep(5)
                stopped = time.monotonic()
                self.assertEqual(self.capture("--area", area, "--to", "mp4"), film)
                answered = time.monotonic()
                # The desktop's sharing ends with the recording.
                wait_for(lambda: not cast_nodes(), timeout=10, what="the screen cast to end")
                self.assertEqual(session.run(session.bin, "/uninst", timeout=30).returncode, 0)

                streams, duration = probe(film)
                video = streams["video"]
                self.assertEqual((video["codec_name"], video["width"], video["height"],
                                  video["r_frame_rate"]), ("h264", crop[2], crop[3], "30/1"))
                # 30 frames a second all through, also while the screen stood still and the
                # desktop sent none.
                self.assertLessEqual(abs(int(video["nb_read_packets"]) - 30 * duration), 2,
                                     f"{video['nb_read_packets']} frames in {duration:.2f}s")
                least, most = stopped - started, answered - asked
                self.assertTrue(least - 0.3 <= duration <= most + 0.3,
                                f"{duration:.2f}s of film for {least:.2f}s to {most:.2f}s "
                                f"between the presses")

                # The portal's picture leaves the pointer out: the film shows it just there
                # when "mouse cursor" is on.
                screen = session.portal_screenshot(os.path.join(tempfile.mkdtemp(), "s.png"))
                for seconds in (0.5, duration / 2, duration - 0.2):
                    self.assertGreaterEqual(psnr(film, seconds, screen, crop), 30.0,
                                            f"the film at {seconds:.1f}s is not the screen")
                if not mouse:
                    # Nothing of the program's own shows in the film.
                    self.assertEqual(stray_pixels(film, duration / 2, screen, crop), [])
                pointer = (POINTER[0] - crop[0], POINTER[1] - crop[1], 16, 16)
                shown = psnr(film, duration / 2, screen, crop, pointer) < 30.0
                self.assertEqual(shown, bool(mouse), "the pointer drawn" if shown else
                                 "no pointer drawn")

    def test_quitting_during_a_recording_keeps_a_film_that_plays(self):
        film = self.capture("--area", "screen", "--to", "mp4")
        wait_for(lambda: os.path.exists(film) and os.path.getsize(film) > 0, timeout=20,
                 what="ffmpeg to begin the film")
        time.sleep(2)
        result = session.run(session.bin, "/uninst", timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        wait_for(lambda: not cast_nodes(), timeout=10, what="the screen cast to end")
        streams, duration = probe(film)
        self.assertEqual(streams["video"]["codec_name"], "h264")
        self.assertGreater(duration, 1.0)
        played = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", film, "-f", "null",
                                 "-"], capture_output=True, text=True, timeout=60)
        self.assertEqual((played.returncode, played.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
