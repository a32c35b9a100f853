"""MP4 recordings on the real program, started and stopped by the hotkey: the monitor under
the pointer with sound, a region while its frame is dragged, and the ways out of a
recording (the frame's close icon, the tray menu, the menu's quit, /uninst, an ffmpeg that
is missing, fails, is killed or hangs, and Pictaro itself killed)."""
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time

from pictaro import (BIN, DESKTOP, DesktopTest, Panel, geometry, key_in, message_boxes, new_popups,
                     probe, program_windows, retry, run, tray_icons, wait_for, windows_with_role,
                     write_hive)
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


def recorder_pid(program):
    """The ffmpeg that records (not the one that lists the sound sources), or None."""
    out = run("pgrep", "-P", str(program.pid), "-f", "x11grab|rawvideo").stdout.split()
    return int(out[0]) if out else None


def alive(pid):
    """Whether the process runs (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def film_seconds(path):
    """How many seconds of the film play now; 0 while none do."""
    try:
        return probe(path)[1]
    except (AssertionError, ValueError, KeyError, subprocess.SubprocessError):
        return 0.0


def top_boxes(path):
    """The MP4 file's top-level boxes, in order."""
    boxes = []
    with open(path, "rb") as f:
        while True:
            head = f.read(8)
            if len(head) < 8:
                return boxes
            size, kind = int.from_bytes(head[:4], "big"), head[4:].decode("latin-1")
            boxes.append(kind)
            if size == 1:
                size = int.from_bytes(f.read(8), "big") - 8
            if size < 8:
                return boxes
            f.seek(size - 8, 1)


def told(program, text):
    """The lines of the program's standard error that tell text: each reason it shows in a
    message box is written there too."""
    return [line for line in program.output().splitlines()
            if line.startswith("pictaro: ") and text in line]


def press_print():
    run("xdotool", "key", "Print")


def start_recording(program, press=press_print):
    """Presses until ffmpeg records, and gives its pid: a press before the hotkey is
    grabbed goes nowhere, as it would for a user."""
    for _ in range(3):
        press()
        try:
            return wait_for(lambda: recorder_pid(program), timeout=8, what="ffmpeg recording")
        except AssertionError:
            continue
    raise AssertionError("no press started a recording")


class RecordingTest(DesktopTest):
    def record(self, program, window, seconds):
        """Starts with the hotkey, lets ffmpeg record for the seconds given once its film
        has begun, stops with the hotkey; when the film had begun."""
        start_recording(program)
        wait_for(lambda: card_shown(window), what="the recording card")
        wait_for(lambda: os.path.exists(os.path.join(DESKTOP, "P-001.mp4")), what="the film")
        began = time.monotonic()
        time.sleep(seconds)
        press_print()
        return began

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

        began = self.record(program, window, 6)
        path = self.finished(program, window)
        ran = time.monotonic() - began
        self.assertEqual(os.path.basename(path), "P-001.mp4")
        streams, duration = probe(path)
        video, audio = streams["video"], streams.get("audio")
        self.assertEqual((video["codec_name"], video["pix_fmt"], video["width"], video["height"]),
                         ("h264", "yuv420p", 1920, 1080))
        # 30 frames a second, as the film itself says and as its frames count over the time
        # they span (the sound, started first, makes the whole film a little longer).
        self.assertEqual(video["r_frame_rate"], "30/1")
        frames, spanned = int(video["nb_read_packets"]), float(video["duration"])
        self.assertLessEqual(abs(frames - 30 * spanned), 2, f"{frames} frames in {spanned:.2f}s")
        self.assertIsNotNone(audio, "no sound track")
        self.assertEqual((audio["codec_name"], audio["channels"]), ("aac", 2))
        # The film holds the six seconds recorded, and never more than the time ffmpeg
        # ran. How long a press takes to start the film is measured by bench/recording.
        self.assertTrue(4.0 < duration <= ran, f"{duration:.2f}s for {ran:.2f}s")
        # A normal stop leaves an ordinary MP4: its index in front, no fragments.
        boxes = top_boxes(path)
        self.assertNotIn("moof", boxes)
        self.assertLess(boxes.index("moov"), boxes.index("mdat"), boxes)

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
        start_recording(program)
        wait_for(lambda: card_shown(window), what="the recording card")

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
        # The box that follows the Yes is the refusal, not the question still up: the
        # program told the refusal, and one box shows.
        wait_for(lambda: told(program, "A recording is running."),
                 what="the refusal to quit, in the interface language")
        refusal = wait_for(message_boxes, what="the refusal's box")
        self.assertEqual(len(refusal), 1, "the question is still up")
        self.assertTrue(program.running(), "quit while recording")
        self.assertTrue(card_shown(window), "the recording stopped")
        retry(lambda: key_in(refusal[0], "Return"),
              lambda: not message_boxes(), "the refusal to be dismissed")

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
        colour = 0x2060E0
        saved = os.environ["DISPLAY"]
        os.environ["DISPLAY"] = display
        try:
            panel = Panel(100 + BORDER, 100 + HEAD + BORDER, 320, 240, colour)
        finally:
            os.environ["DISPLAY"] = saved
        self.addCleanup(panel.close)
        # Pressed until the program, once it has grabbed the key, records.
        start_recording(program, press=lambda: run("xdotool", "key", "Print", env=env))
        path = os.path.join(DESKTOP, "P-001.mp4")
        wait_for(lambda: film_seconds(path) >= 2.0, what="two seconds of film", timeout=30)
        run("xdotool", "key", "Print", env=env)
        wait_for(lambda: not recorder_runs(program), what="the film", timeout=30)
        for x, y in ((0, 0), (319, 0), (0, 239), (319, 239), (160, 120)):
            got = film_rgb(path, 1.0, x, y)
            self.assertTrue(near(got, rgb_of(colour)), f"pixel {x},{y} is {got}")

    def test_sigterm_lets_ffmpeg_finish_the_film_first(self):
        write_hive({"saveto": 4, "area": 1, "left": 100, "top": 100, "width": 320,
                    "height": 240})
        program, window = self.start_shown(focus=False)
        start_recording(program)
        wait_for(lambda: film_seconds(os.path.join(DESKTOP, "P-001.mp4")) >= 1.0,
                 what="a second of film", timeout=30)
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
        # The shell makes the file before echo writes its line: the line is waited for.
        def line():
            with open(opened) as f:
                return f.read().endswith("\n")
        wait_for(lambda: os.path.exists(opened) and line(), what="the error page")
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
            wait_for(lambda: not card_shown(window), what="the window back to idle")
        self.assertEqual(message_boxes(), [])
        self.assertTrue(program.running())

    def test_pictaro_killed_leaves_no_ffmpeg_behind_and_a_film_that_plays(self):
        # The monitor with sound (ffmpeg reads the microphone too) and the region.
        for area, audio in ((0, 1), (1, 0)):
            with self.subTest(area=area):
                for name in films():
                    os.remove(os.path.join(DESKTOP, name))
                write_hive({"saveto": 4, "area": area, "audio": audio, "left": 100, "top": 100,
                            "width": 320, "height": 240})
                program, _ = self.start_shown(focus=False)
                ffmpeg = start_recording(program)
                path = os.path.join(DESKTOP, "P-001.mp4")
                wait_for(lambda: film_seconds(path) >= 2.0, what="two seconds of film",
                         timeout=30)
                program.proc.send_signal(signal.SIGKILL)
                program.wait()
                killed = time.monotonic()
                wait_for(lambda: not alive(ffmpeg), what="ffmpeg to end with Pictaro", timeout=15)
                print(f"area {area}: ffmpeg ended {time.monotonic() - killed:.2f}s after Pictaro")
                streams, duration = probe(path)
                self.assertEqual(streams["video"]["codec_name"], "h264")
                self.assertGreaterEqual(duration, 2.0)

    def test_ffmpeg_killed_is_told_once_its_film_plays_and_the_next_press_records_anew(self):
        write_hive({"saveto": 4, "area": 0})
        program, window = self.start_shown(focus=False)
        ffmpeg = start_recording(program)
        path = os.path.join(DESKTOP, "P-001.mp4")
        wait_for(lambda: film_seconds(path) >= 2.0, what="two seconds of film", timeout=30)
        os.kill(ffmpeg, signal.SIGKILL)

        box = wait_for(message_boxes, what="the message about the film", timeout=30)
        wait_for(lambda: not card_shown(window), what="the window back to idle")
        lines = told(program, "did not finish")
        self.assertEqual(len(lines), 1, lines)
        self.assertIn(path, lines[0])
        self.assertIn("signal 9", lines[0])
        held = float(lines[0].split(" holds ")[1].split(" seconds")[0])
        self.assertGreaterEqual(held, 1.0, lines[0])
        self.assertEqual(len(message_boxes()), 1, "one film, one message")
        # What was recorded plays, as an ordinary MP4 made of the fragments.
        streams, duration = probe(path)
        self.assertEqual((streams["video"]["codec_name"], streams["video"]["pix_fmt"]),
                         ("h264", "yuv420p"))
        self.assertAlmostEqual(duration, held, delta=0.2)
        self.assertNotIn("moof", top_boxes(path))

        # The user was told: the next press starts a new recording.
        retry(lambda: key_in(box[0], "Return"),
              lambda: not message_boxes(), "the message to be dismissed")
        start_recording(program)
        wait_for(lambda: film_seconds(os.path.join(DESKTOP, "P-002.mp4")) >= 1.0,
                 what="the next film", timeout=30)
        press_print()
        wait_for(lambda: not card_shown(window), what="the window back to idle", timeout=30)
        self.assertEqual(message_boxes(), [])

    def test_a_stop_ffmpeg_does_not_honour_ends_it_and_the_capture_command_says_why(self):
        write_hive({"saveto": 4, "area": 0})
        program, window = self.start_shown(focus=False)
        started = run(BIN, "--capture", "--to", "mp4", timeout=60)
        self.assertEqual(started.returncode, 0, started.stderr)
        path = started.stdout.strip()
        ffmpeg = wait_for(lambda: recorder_pid(program), what="ffmpeg recording")
        wait_for(lambda: film_seconds(path) >= 2.0, what="two seconds of film", timeout=30)
        # A frozen ffmpeg reads neither its "q" nor acts on SIGTERM.
        os.kill(ffmpeg, signal.SIGSTOP)
        stopped = run(BIN, "--capture", "--to", "mp4", timeout=120)
        self.assertEqual((stopped.returncode, stopped.stdout), (1, ""), stopped.stderr)
        self.assertIn("ffmpeg did not stop when asked and was ended", stopped.stderr)
        self.assertIn(path, stopped.stderr)
        self.assertFalse(alive(ffmpeg))
        wait_for(message_boxes, what="the message about the film")
        self.assertGreaterEqual(film_seconds(path), 1.0)
        self.assertTrue(program.running())

    def test_the_tray_shows_the_recording_and_its_menu_stops_it(self):
        write_hive({"saveto": 4, "area": 0})
        program, window = self.start_shown(focus=False)
        icon, x, y = wait_for(tray_icons, what="the tray icon")[0]

        def red_in_icon():
            out = subprocess.run(["import", "-window", str(icon), "-depth", "8", "rgb:-"],
                                 capture_output=True, timeout=30).stdout
            return sum(1 for i in range(0, len(out) - 2, 3)
                       if out[i] > 180 and out[i + 1] < 60 and out[i + 2] < 60)

        self.assertLess(red_in_icon(), 4, "the icon shows a recording before one runs")
        start_recording(program)
        wait_for(lambda: red_in_icon() >= 20, what="the recording mark on the tray icon")
        wait_for(lambda: film_seconds(os.path.join(DESKTOP, "P-001.mp4")) >= 1.0,
                 what="a second of film", timeout=30)
        # The menu's first item stops the recording.
        before = set(program_windows())
        retry(lambda: run("xdotool", "mousemove", str(x), str(y), "click", "3"),
              lambda: new_popups(before), "the tray menu")
        retry(lambda: run("xdotool", "key", "--delay", "80", "Down", "Return"),
              lambda: not new_popups(before), "the menu's stop item")
        path = self.finished(program, window)
        self.assertEqual(os.path.basename(path), "P-001.mp4")
        self.assertGreaterEqual(film_seconds(path), 1.0)
        wait_for(lambda: red_in_icon() < 4, what="the plain tray icon again")


class FilmFileTest(DesktopTest):
    """The film's file and its copy: never through a name something else holds, and nothing
    recorded left hidden or unsaid however Pictaro ends."""

    REGION = {"saveto": 4, "area": 1, "left": 100, "top": 100, "width": 320, "height": 240,
              "mouse": 0}

    def slow_copy(self, copy):
        """A PATH whose ffmpeg records as ffmpeg does and runs the film's copy as the shell
        line copy gives ("$@" the copy's arguments)."""
        real = shutil.which("ffmpeg")
        tools = script_dir(ffmpeg=f'case "$*" in *faststart*) {copy};; *) exec {real} "$@";; '
                                  f'esac\n')
        return dict(os.environ, PATH=tools + ":" + os.environ["PATH"])

    def record_a_second(self, program, path):
        start_recording(program)
        wait_for(lambda: film_seconds(path) >= 1.5, what="a second and a half of film",
                 timeout=30)

    def hidden(self):
        return sorted(n for n in os.listdir(DESKTOP) if n.startswith("."))

    def test_links_named_like_the_next_film_and_its_copy_lead_nowhere(self):
        # Numbered names that fill gaps: the lowest free number is the next film's.
        write_hive(dict(self.REGION, append=3))
        elsewhere = tempfile.mkdtemp()
        # Links that point nowhere yet, where the film and its copy would go: the link is
        # the next name, and the name after it.
        links = {"P-001.mp4": "film", ".P-001.mp4.part": "copy-1", ".P-002.mp4.part": "copy-2"}
        for name, target in links.items():
            os.symlink(os.path.join(elsewhere, target), os.path.join(DESKTOP, name))
        program, window = self.start_shown(focus=False)
        path = os.path.join(DESKTOP, "P-002.mp4")
        self.record_a_second(program, path)
        press_print()
        wait_for(lambda: not recorder_runs(program), what="ffmpeg to end", timeout=15)
        wait_for(lambda: not card_shown(window), what="the window back to idle", timeout=10)

        self.assertEqual(os.listdir(elsewhere), [], "a recording went through a link")
        for name, target in links.items():
            self.assertEqual(os.readlink(os.path.join(DESKTOP, name)),
                             os.path.join(elsewhere, target))
        self.assertEqual(self.hidden(), [".P-001.mp4.part", ".P-002.mp4.part"])
        self.assertFalse(os.path.islink(path))
        streams, duration = probe(path)
        self.assertEqual(streams["video"]["codec_name"], "h264")
        self.assertGreaterEqual(duration, 1.5)
        self.assertNotIn("moof", top_boxes(path), "the film was not made an ordinary MP4")
        self.assertEqual(message_boxes(), [])

    def test_a_copy_left_by_a_killed_pictaro_is_a_film_at_the_next_start_told_once(self):
        write_hive(self.REGION)
        copied = os.path.join(tempfile.mkdtemp(), "copied")
        # The copy is made, then Pictaro is killed before it takes the film's place.
        env = self.slow_copy(f'{shutil.which("ffmpeg")} "$@" && touch {copied} && exec sleep 60')
        program = self.start(env=env)
        film = os.path.join(DESKTOP, "P-001.mp4")
        self.record_a_second(program, film)
        press_print()
        wait_for(lambda: os.path.exists(copied), what="the film's copy", timeout=30)
        program.proc.send_signal(signal.SIGKILL)
        program.wait()
        left = self.hidden()
        self.assertEqual(len(left), 1, left)
        self.assertTrue(left[0].startswith(".P-001.mp4.part"), left)

        recovered = os.path.join(DESKTOP, "P-002.mp4")
        for start in (1, 2):
            with self.subTest(start=start):
                program = self.start("/start")
                # The copies are looked for before the tray icon shows.
                wait_for(tray_icons, what="the tray icon")
                self.assertEqual(films(), ["P-001.mp4", "P-002.mp4"])
                self.assertEqual(self.hidden(), [])
                lines = told(program, recovered)
                self.assertEqual(len(lines), 1 if start == 1 else 0, program.output())
                if start == 1:
                    wait_for(message_boxes, what="the message about the film")
                for path in (film, recovered):
                    streams, duration = probe(path)
                    self.assertEqual(streams["video"]["codec_name"], "h264", path)
                    self.assertGreaterEqual(duration, 1.5, path)
                self.start("/uninst").wait(timeout=15)
                self.assertEqual(program.wait(timeout=15), 0)

    def test_a_copy_cut_short_at_uninst_is_told_and_the_film_plays(self):
        write_hive(self.REGION)
        # A copy that does not end before Pictaro must.
        program = self.start(env=self.slow_copy("exec sleep 60"))
        film = os.path.join(DESKTOP, "P-001.mp4")
        self.record_a_second(program, film)
        press_print()
        wait_for(lambda: self.hidden(), what="the film's copy to begin", timeout=30)
        self.start("/uninst").wait(timeout=15)
        self.assertEqual(program.wait(timeout=30), 0)
        lines = told(program, film)
        self.assertEqual(len(lines), 1, program.output())
        self.assertIn("MP4", lines[0])
        # The film as ffmpeg wrote it, in fragments, plays; no copy is left hidden.
        self.assertEqual(self.hidden(), [])
        streams, duration = probe(film)
        self.assertEqual(streams["video"]["codec_name"], "h264")
        self.assertGreaterEqual(duration, 1.5)
        self.assertIn("moof", top_boxes(film))
