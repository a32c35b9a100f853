"""MP4 recordings on the real program, started and stopped by the hotkey: the monitor under
the pointer with sound, a region while its frame is dragged, and the ways out of a
recording (the frame's close icon, the menu's quit, /uninst, an ffmpeg that is missing or
fails)."""
import json
import os
import signal
import stat
import subprocess
import tempfile
import time

from pictaro import (DesktopTest, Panel, geometry, message_boxes, new_popups, program_windows,
                     retry, run, wait_for, windows_with_role, write_hive)

DESKTOP = os.path.join(os.environ.get("HOME", ""), "Desktop")
HEAD, BORDER = 25, 6


def films():
    return sorted(f for f in os.listdir(DESKTOP) if f.endswith(".mp4"))


def screen_rgb(x, y):
    out = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "rgb:-"],
                         capture_output=True, timeout=30).stdout
    return tuple(out[:3]) if len(out) >= 3 else None


def card_shown(window):
    """Whether the main window shows the recording card: its red circle below the labels."""
    x, y, _, _ = geometry(window)
    colour = screen_rgb(x + 80, y + 135)
    return colour is not None and colour[0] > 200 and colour[1] < 60 and colour[2] < 60


def probe(path):
    out = run("ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path,
              timeout=30).stdout
    info = json.loads(out)
    return {s["codec_type"]: s for s in info["streams"]}, float(info["format"]["duration"])


def film_rgb(path, seconds, x, y):
    """The colour of the film's pixel (x, y) at the time given."""
    out = subprocess.run(["ffmpeg", "-v", "error", "-ss", str(seconds), "-i", path,
                          "-frames:v", "1", "-vf", f"crop=1:1:{x}:{y}", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], capture_output=True, timeout=30).stdout
    return tuple(out[:3])


def near(colour, expected, slack=24):
    return all(abs(a - b) <= slack for a, b in zip(colour, expected))


def rgb_of(value):
    return (value >> 16 & 0xFF, value >> 8 & 0xFF, value & 0xFF)


def script_dir(**scripts):
    """A folder of small shell scripts, by name."""
    folder = tempfile.mkdtemp()
    for name, body in scripts.items():
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, stat.S_IRWXU)
    return folder


def recorder_runs(program):
    return run("pgrep", "-P", str(program.pid), "ffmpeg").returncode == 0


def press_print():
    run("xdotool", "key", "Print")


class RecordingTest(DesktopTest):
    def record(self, window, seconds, during=None):
        """Starts with the hotkey, waits, stops with the hotkey; the seconds in between."""
        press_print()
        started = time.monotonic()
        wait_for(lambda: card_shown(window), what="the recording card", timeout=5)
        if during:
            during()
        time.sleep(max(0.0, seconds - (time.monotonic() - started)))
        press_print()
        return time.monotonic() - started

    def finished(self, program, window):
        """The film, once ffmpeg has ended and the window is back to idle."""
        wait_for(lambda: not recorder_runs(program), what="ffmpeg to end", timeout=15)
        wait_for(lambda: not card_shown(window), what="the window back to idle", timeout=5)
        return os.path.join(DESKTOP, wait_for(films, what="the film")[0])

    def test_print_records_the_monitor_with_sound_and_without_the_pointer(self):
        write_hive({"saveto": 4, "area": 0, "mouse": 0, "audio": 1})
        green = 0x20A040
        panel = Panel(0, 200, 800, 600, green)
        self.addCleanup(panel.close)
        run("xdotool", "mousemove", "400", "500")
        program, window = self.start_shown(focus=False)
        time.sleep(0.5)

        between = self.record(window, 6)
        path = self.finished(program, window)
        self.assertEqual(os.path.basename(path), "P-001.mp4")
        streams, duration = probe(path)
        video, audio = streams["video"], streams.get("audio")
        self.assertEqual((video["codec_name"], video["pix_fmt"], video["width"], video["height"]),
                         ("h264", "yuv420p", 1920, 1080))
        self.assertIsNotNone(audio, "no sound track")
        self.assertEqual((audio["codec_name"], audio["channels"]), ("aac", 2))
        # The film begins when ffmpeg has started, after the sound sources are listed: up to
        # a few seconds on a busy machine (bench/recording measures it). It never runs on.
        self.assertTrue(between - 4.0 < duration < between + 0.5,
                        f"{duration:.2f}s for {between:.2f}s")

        middle = duration / 2
        self.assertTrue(near(film_rgb(path, middle, 100, 300), rgb_of(green)))
        # No pointer: the panel's colour all around the pointer's hotspot.
        for dx, dy in ((0, 0), (3, 3), (-3, -3), (3, -3), (-3, 3), (6, 0)):
            colour = film_rgb(path, middle, 400 + dx, 500 + dy)
            self.assertTrue(near(colour, rgb_of(green)), f"pointer drawn: {colour} at {dx},{dy}")
        self.assertTrue(program.running())

    def test_region_follows_the_dragged_frame_and_its_close_icon_ends_the_film(self):
        write_hive({"saveto": 4, "area": 1, "left": 100, "top": 100, "width": 320,
                    "height": 240, "mouse": 0})
        program, window = self.start_shown(focus=False)
        frame = wait_for(lambda: windows_with_role("TFrmArea"), what="the region frame")[0]
        wait_for(lambda: geometry(frame) == (100, 100, 332, 277), what="the frame in place")
        # Exactly the hole before and after the drag is covered by a colour of its own; the
        # frame's red border lies around each, so a film off by a pixel shows red at an edge.
        before, after = 0x2060E0, 0x20C060
        panel = Panel(100 + BORDER, 100 + HEAD + BORDER, 320, 240, before)
        self.addCleanup(panel.close)

        def drag():
            time.sleep(1.5)
            run("xdotool", "mousemove", "250", "110", "mousedown", "1")
            time.sleep(0.3)
            for step in range(1, 11):
                run("xdotool", "mousemove", str(250 + 90 * step), "110")
                time.sleep(0.1)
            time.sleep(0.3)
            run("xdotool", "mouseup", "1")
            time.sleep(0.5)
            left, top, _, _ = geometry(frame)
            self.assertGreater(left, 500, "the frame was not dragged")
            moved = Panel(left + BORDER, top + HEAD + BORDER, 320, 240, after)
            self.addCleanup(moved.close)
            return left, top

        press_print()
        wait_for(lambda: card_shown(window), what="the recording card", timeout=5)
        left, top = drag()
        time.sleep(1.5)
        # The close icon at the head's right end stops the recording.
        run("xdotool", "mousemove", str(left + 332 - 60 + 40 + 8), str(top + 12), "click", "1")
        path = self.finished(program, window)
        self.assertEqual(windows_with_role("TFrmArea"), [])

        streams, duration = probe(path)
        video = streams["video"]
        self.assertEqual((video["codec_name"], video["pix_fmt"], video["width"], video["height"]),
                         ("h264", "yuv420p", 320, 240))
        corners = ((0, 0), (319, 0), (0, 239), (319, 239), (160, 120))
        for seconds, colour in ((0.5, before), (duration - 0.3, after)):
            for x, y in corners:
                got = film_rgb(path, seconds, x, y)
                self.assertTrue(near(got, rgb_of(colour)),
                                f"at {seconds:.1f}s pixel {x},{y} is {got}, not {rgb_of(colour)}")
        self.assertTrue(program.running())

    def test_quitting_is_refused_while_recording_and_uninst_keeps_the_film(self):
        write_hive({"saveto": 4, "area": 0})
        program, window = self.start_shown()
        press_print()
        wait_for(lambda: card_shown(window), what="the recording card", timeout=5)

        # While ffmpeg encodes, the menu can take a while to show: keys before it go astray.
        before = set(program_windows())
        retry(lambda: run("xdotool", "mousemove", "--window", str(window), "80", "40", "click", "3"),
              lambda: new_popups(before), "the main menu")
        time.sleep(0.3)
        run("xdotool", "key", "Up")  # Quit is the menu's last item
        # Now and then, while ffmpeg records, the menu misses the Return that follows its
        # arrow keys and stays open on the quit item; a user would press it again.
        retry(lambda: run("xdotool", "key", "Return"), message_boxes,
              "the question before quitting")
        time.sleep(0.3)
        run("xdotool", "key", "alt+y")
        time.sleep(1.0)
        wait_for(message_boxes, what='"녹화중입니다."')
        self.assertTrue(program.running(), "quit while recording")
        self.assertTrue(card_shown(window), "the recording stopped")
        run("xdotool", "key", "Return")
        time.sleep(1.0)

        self.start("/uninst").wait()
        self.assertEqual(program.wait(timeout=15), 0)
        path = os.path.join(DESKTOP, "P-001.mp4")
        streams, duration = probe(path)
        self.assertEqual(streams["video"]["codec_name"], "h264")
        self.assertGreater(duration, 1.0)

    def test_region_is_exact_on_a_server_without_backing_store(self):
        # A server of its own, started with -bs: no window keeps what is hidden of it.
        server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp", "-bs"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (server.terminate(), server.wait()))
        display = ":" + server.stdout.readline().strip()
        env = dict(os.environ, DISPLAY=display)
        self.assertIn("backing-store NO", run("xdpyinfo", env=env).stdout)
        write_hive({"saveto": 4, "area": 1, "left": 100, "top": 100, "width": 320,
                    "height": 240, "mouse": 0})
        program = self.start("/start", env=env)
        time.sleep(2.0)
        colour = 0x2060E0
        saved = os.environ["DISPLAY"]
        os.environ["DISPLAY"] = display
        try:
            panel = Panel(100 + BORDER, 100 + HEAD + BORDER, 320, 240, colour)
        finally:
            os.environ["DISPLAY"] = saved
        self.addCleanup(panel.close)
        run("xdotool", "key", "Print", env=env)
        time.sleep(3.0)
        run("xdotool", "key", "Print", env=env)
        wait_for(lambda: films() and not recorder_runs(program), what="the film", timeout=15)
        path = os.path.join(DESKTOP, "P-001.mp4")
        for x, y in ((0, 0), (319, 0), (0, 239), (319, 239), (160, 120)):
            got = film_rgb(path, 1.0, x, y)
            self.assertTrue(near(got, rgb_of(colour)), f"pixel {x},{y} is {got}")

    def test_sigterm_lets_ffmpeg_finish_the_film_first(self):
        write_hive({"saveto": 4, "area": 1, "left": 100, "top": 100, "width": 320,
                    "height": 240})
        program, window = self.start_shown(focus=False)
        press_print()
        wait_for(lambda: card_shown(window), what="the recording card", timeout=5)
        time.sleep(2.0)
        program.proc.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait(timeout=15), 0)
        streams, duration = probe(os.path.join(DESKTOP, "P-001.mp4"))
        self.assertEqual((streams["video"]["width"], streams["video"]["height"]), (320, 240))
        self.assertGreater(duration, 0.5)

    def test_without_ffmpeg_the_error_page_opens_and_nothing_else_changes(self):
        opened = os.path.join(tempfile.mkdtemp(), "opened")
        tools = script_dir(**{"xdg-open": f'echo "$@" >> {opened}\n'})
        write_hive({"saveto": 4, "area": 0})
        env = dict(os.environ, PATH=tools, PICTARO_LINK_HOST="links.test")
        env.pop("BROWSER", None)
        program = self.start(env=env)
        window = wait_for(lambda: windows_with_role("TFrmPictaro"), what="the main window")[0]
        time.sleep(0.5)
        press_print()
        wait_for(lambda: os.path.exists(opened), what="the error page")
        with open(opened) as f:
            self.assertEqual(f.read().strip(),
                             "https://links.test/?app=pictaro&msg=ffmpegnotfound")
        time.sleep(0.5)
        self.assertFalse(card_shown(window))
        self.assertEqual((films(), message_boxes()), ([], []))
        self.assertTrue(program.running())

    def test_an_ffmpeg_that_fails_at_once_leaves_the_window_idle(self):
        runs = os.path.join(tempfile.mkdtemp(), "runs")
        tools = script_dir(ffmpeg=f'echo run >> {runs}\necho "Unrecognized option" >&2\nexit 1\n')
        write_hive({"saveto": 4, "area": 0})
        env = dict(os.environ, PATH=tools + ":" + os.environ["PATH"])
        program = self.start(env=env)
        window = wait_for(lambda: windows_with_role("TFrmPictaro"), what="the main window")[0]
        time.sleep(0.5)
        for attempt in (1, 2):
            press_print()
            wait_for(lambda: os.path.exists(runs) and len(open(runs).read().split()) == attempt,
                     what=f"ffmpeg's run {attempt}")
            # Back to idle at the next recording tick: the next press starts again.
            wait_for(lambda: not card_shown(window), what="the window back to idle", timeout=2)
        self.assertEqual(message_boxes(), [])
        self.assertTrue(program.running())
