"""Capturing without the hotkey, as a shell, a desktop key binding or the tray asks for it:
`pictaro --capture` with its options, and the tray menu's capture items."""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from pictaro import (BIN, DESKTOP, DesktopTest, HIVE, Panel, desktop_files, drag, geometry, key_in,
                     main_windows, message_boxes, new_popups, program_windows, read_hive,
                     request_taken, retry, rgb, run, screen_now, settings, tray_icons, wait_for,
                     windows_with_role, write_hive)

SOCKET = os.path.join(os.environ.get("XDG_RUNTIME_DIR", "/nonexistent"), "pictaro",
                      "TFrmPictaro.sock")
# The region frame's head and border around its hole.
HEAD, BORDER = 25, 6


def capture(*options, timeout=30):
    return run(BIN, "--capture", *options, timeout=timeout)


def tray_menu(*keys):
    """Opens the tray icon's menu with a right click and, once it shows, presses keys in
    it. A click the busy panel missed is made again, as a user would."""
    _, x, y = wait_for(tray_icons, what="the tray icon")[0]
    before = set(program_windows())
    retry(lambda: run("xdotool", "mousemove", str(x), str(y), "click", "3"),
          lambda: new_popups(before), "the tray menu")
    time.sleep(0.3)
    run("xdotool", "key", "--delay", "80", *keys)


class CaptureCommandTest(DesktopTest):
    def setUp(self):
        super().setUp()
        # The pointer is left out, so that captures can be compared with the screen.
        write_hive({"mouse": 0})
        run("xdotool", "mousemove", "5", "5")

    def started(self):
        program = self.start("/start")
        wait_for(tray_icons, what="the tray icon")
        return program

    def test_capture_prints_a_png_of_the_screen_and_options_change_nothing_stored(self):
        program = self.started()
        stored = read_hive()
        time.sleep(1.0)  # the tray icon's first paint
        screen = screen_now()
        result = capture()
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(result.stdout, os.path.join(DESKTOP, "P-001.png") + "\n")
        self.assertEqual(rgb(result.stdout.strip()), rgb(screen), "the capture is not the screen")

        # Each target names where the capture went; options hold for their capture only.
        # The command itself loads nothing of the program (no Qt): the instance captures.
        folder = tempfile.mkdtemp()
        result = run(BIN, "--capture", "--to", "bmp", "--folder", os.path.relpath(folder),
                     env=dict(os.environ, LD_DEBUG="files"), timeout=30)
        self.assertEqual((result.returncode, result.stdout),
                         (0, os.path.join(folder, "P-001.bmp") + "\n"), result.stderr)
        qt = [line.split("file=")[1].split()[0] for line in result.stderr.splitlines()
              if "file=libQt6" in line and "generating link map" in line]
        self.assertEqual(qt, [], "the capture command loaded Qt")
        self.assertEqual(run("identify", "-format", "%w %h", result.stdout.strip()).stdout,
                         "1920 1080")

        result = capture("--to", "clipboard", "--area", "screen")
        self.assertEqual((result.returncode, result.stdout), (0, "clipboard\n"), result.stderr)
        image = os.path.join(folder, "clipboard.png")
        with open(image, "wb") as f:
            f.write(subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "image/png"],
                                   capture_output=True, timeout=10).stdout)
        self.assertEqual(rgb(image), rgb(screen), "the clipboard does not hold the screen")

        # The colour under the pointer, read at the press, without the colour card.
        panel = Panel(800, 500, 60, 60, 0xFF8000)
        self.addCleanup(panel.close)
        run("xdotool", "mousemove", "830", "530")
        time.sleep(0.3)
        result = capture("--area", "color")
        self.assertEqual((result.returncode, result.stdout), (0, "FF8000\n"), result.stderr)

        self.assertEqual(read_hive(), stored, "a command's options were stored")
        self.assertEqual(desktop_files(), ["P-001.png"])
        self.assertEqual(main_windows(), [])
        self.assertEqual(windows_with_role("TFrmArea"), [], "the region frame was shown")
        self.assertTrue(program.running())

    def test_an_upload_prints_the_link_it_opened(self):
        from netserve import LinkOpener, LoopbackServer, http_answer
        server = LoopbackServer(lambda exchange: http_answer(
            200, '{"status":"success","url":"http:\\/\\/127.0.0.1\\/i\\/P-1.png","id":7}'))
        self.addCleanup(server.stop)
        opener = LinkOpener()
        self.start("/start", env=opener.env(PICTARO_STORE_HOST=f"127.0.0.1:{server.port}"))
        wait_for(tray_icons, what="the tray icon")
        result = capture("--to", "upload")
        self.assertEqual((result.returncode, result.stdout), (0, "http://127.0.0.1/i/P-1.png\n"),
                         result.stderr)
        # The opener runs on its own; the answer does not wait for it to have started.
        wait_for(opener.opened, what="the link to be opened")
        self.assertEqual(opener.settle(), ["http://127.0.0.1/i/P-1.png"])
        self.assertEqual(len(server.requests()), 1)

    def test_region_takes_the_hole_of_the_frame_shown_or_hidden(self):
        write_hive({"mouse": 0, "area": 0, "left": 300, "top": 200, "width": 400, "height": 300})
        panel = Panel(250, 150, 600, 500, 0x123456)
        self.addCleanup(panel.close)
        inner = Panel(400, 300, 100, 80, 0xFFFF00)
        self.addCleanup(inner.close)
        self.started()
        screen = screen_now()
        hole = (300 + BORDER, 200 + HEAD + BORDER, 400, 300)
        result = capture("--area", "region")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(rgb(result.stdout.strip()), rgb(screen, hole))
        self.assertEqual(windows_with_role("TFrmArea"), [], "the hidden frame was shown")

        # Shown, wherever the window manager placed it: its hole as the server has it.
        write_hive({"mouse": 0, "area": 1, "left": 300, "top": 200, "width": 400, "height": 300})
        run(BIN, "/uninst")
        self.start("/start")
        frame = wait_for(lambda: windows_with_role("TFrmArea"), what="the region frame")[0]
        time.sleep(0.5)
        x, y, width, height = geometry(frame)
        hole = (x + BORDER, y + HEAD + BORDER, width - 2 * BORDER, height - HEAD - 2 * BORDER)
        screen = screen_now()
        result = capture("--area", "region", "--to", "png")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(rgb(result.stdout.strip()), rgb(screen, hole))

    def test_a_delayed_capture_is_taken_after_the_wait_and_the_tray_item_cancels_one(self):
        program = self.started()
        panel = Panel(0, 0, 1920, 1080, 0xFF0000)
        waiting = subprocess.Popen([BIN, "--capture", "--delay", "2"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        time.sleep(0.5)
        # Changed while the count runs: the capture must show what came after.
        changed = Panel(0, 0, 1920, 1080, 0x0000FF)
        panel.close()
        self.assertIsNone(waiting.poll(), "the delayed capture did not wait")
        self.assertEqual(desktop_files(), [])
        out, err = waiting.communicate(timeout=20)
        self.assertEqual(waiting.returncode, 0, err)
        self.assertEqual(rgb(out.strip(), (960, 540, 1, 1)), bytes([0, 0, 255]))
        changed.close()

        # The tray's delayed item, chosen while a count runs, stops it. The item starts a
        # count of its own when none runs: it is chosen once the instance has the
        # command's request, and chosen again only while that count still runs (a busy
        # menu can miss the keys), never after the command has been answered.
        waiting = subprocess.Popen([BIN, "--capture", "--delay", "60"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        wait_for(lambda: request_taken(waiting.pid, program.pid), timeout=30,
                 what="the instance to take the delayed request")
        for _ in range(3):
            tray_menu("Down", "Down", "Return")
            try:
                wait_for(lambda: waiting.poll() is not None, timeout=10,
                         what="the count to be cancelled")
                break
            except AssertionError:
                continue
        out, err = waiting.communicate(timeout=20)
        self.assertEqual((waiting.returncode, out), (1, ""))
        self.assertIn("cancelled", err)
        # No count runs any more (a second one would be refused) and nothing was written
        # meanwhile: the next delayed capture is taken, under the next number.
        result = capture("--delay", "1")
        self.assertEqual((result.returncode, result.stdout),
                         (0, os.path.join(DESKTOP, "P-002.png") + "\n"), result.stderr)

    def test_capture_now_in_the_tray_menu_writes_the_next_file(self):
        self.started()
        tray_menu("Down", "Return")
        wait_for(lambda: desktop_files() == ["P-001.png"], what="P-001.png from the tray")
        result = capture()
        self.assertEqual(result.stdout, os.path.join(DESKTOP, "P-002.png") + "\n", result.stderr)

    def test_without_an_instance_the_command_starts_one_that_keeps_running(self):
        try:
            # Returns with its answer: the started instance holds none of its output open.
            result = capture()
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertEqual(result.stdout, os.path.join(DESKTOP, "P-001.png") + "\n")
            wait_for(tray_icons, what="the started instance's tray icon")
            self.assertEqual(main_windows(), [], "the started instance showed its window")
            self.assertEqual(capture().stdout, os.path.join(DESKTOP, "P-002.png") + "\n")
        finally:
            self.assertEqual(run(BIN, "/uninst").returncode, 0)

    def test_where_the_desktop_holds_the_print_key_the_command_still_captures(self):
        from test_hotkey import OtherClient
        other = OtherClient()
        self.addCleanup(other.close)
        try:
            result = capture()
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertEqual(result.stdout, os.path.join(DESKTOP, "P-001.png") + "\n")
        finally:
            self.assertEqual(run(BIN, "/uninst").returncode, 0)

    def test_refusals_name_their_reason_on_standard_error(self):
        usage = run(BIN, "--help").stdout
        for option in ("--capture", "--area screen|region", "--to png|", "--delay SECONDS",
                       "--folder DIR"):
            self.assertIn(option, usage)
        result = capture("--to", "bogus")
        self.assertEqual((result.returncode, result.stdout), (2, ""))
        self.assertIn('Unknown save target "bogus"', result.stderr)
        self.assertEqual(tray_icons(), [], "a wrong option started the program")
        # In the language the user chose, read without writing the settings.
        write_hive({"language": "ru"})
        with open(HIVE, "rb") as f:
            stored = f.read()
        result = capture("--to", "bogus")
        self.assertIn('Неизвестный способ сохранения "bogus"', result.stderr)
        with open(HIVE, "rb") as f:
            self.assertEqual(f.read(), stored)
        os.remove(HIVE)

        # Refused by the program as for the hotkey: its message, and the box it shows.
        self.started()
        result = capture("--area", "window", "--to", "mp4")
        self.assertEqual((result.returncode, result.stdout), (1, ""))
        self.assertIn("Non capable capture region.", result.stderr)
        box = wait_for(message_boxes, what="the instance's own message")[0]
        key_in(box, "Return")

        result = capture("--area", "web")
        self.assertEqual(result.returncode, 1)
        self.assertIn("No web page window is open", result.stderr)
        self.assertEqual(desktop_files(), [])

    def test_a_recording_starts_with_one_call_and_the_next_prints_the_finished_film(self):
        self.started()
        result = capture("--to", "mp4")
        self.assertEqual(result.returncode, 0, result.stderr)
        film = result.stdout.strip()
        self.assertEqual(film, os.path.join(DESKTOP, "P-001.mp4"))
        # Another capture meanwhile is ignored, as a press of the hotkey is, and says so.
        busy = capture("--to", "png")
        self.assertEqual((busy.returncode, busy.stdout), (1, ""))
        self.assertIn("Another capture is in progress.", busy.stderr)
        # The film begins once ffmpeg has started and written its first frame: on a busy
        # machine that takes seconds, and a stop before it leaves an empty film.
        wait_for(lambda: os.path.exists(film) and os.path.getsize(film) > 0, timeout=20,
                 what="ffmpeg to begin the film")
        time.sleep(1.0)
        result = capture("--to", "mp4", timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, film + "\n"), result.stderr)
        probe = run("ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                    "csv=p=0", film)
        self.assertEqual(probe.returncode, 0, probe.stderr)
        self.assertGreater(float(probe.stdout), 0.5)

    def test_malformed_and_oversized_requests_do_nothing_and_the_instance_works_on(self):
        program = self.started()
        header = bytes([3, 0x10, 0x01])  # one byte over the largest request
        writers = [
            ("an unknown request", bytes([9]) + b"area=0\n"),
            ("an oversized capture request", header + b"x" * 4097),
            ("a request 64 KiB long", bytes([3, 0xFF, 0xFF]) + b"a" * 65535),
            ("a payload of nonsense", bytes([3, 0, 9]) + b"area=77\n\n"),
            ("a request cut short", bytes([3, 0, 20]) + b"area=0\n"),
            ("a megabyte of noise", os.urandom(1 << 20).replace(b"\x01", b"\x00")
             .replace(b"\x02", b"\x00").replace(b"\x03", b"\x00")),
        ]
        for what, data in writers:
            with self.subTest(what):
                s = socket.socket(socket.AF_UNIX)
                s.settimeout(5)
                s.connect(SOCKET)
                try:
                    s.sendall(data)
                    s.shutdown(socket.SHUT_WR)
                    answer = s.recv(64)
                except (BrokenPipeError, ConnectionResetError, socket.timeout):
                    answer = b""
                finally:
                    s.close()
                # Nonsense in a well-formed request is told so; the rest is cut off.
                self.assertIn(answer[:1], (b"", b"\x01"), what)
        time.sleep(0.5)
        self.assertEqual(desktop_files(), [], "a malformed request captured")
        self.assertEqual((main_windows(), message_boxes()), ([], []))
        self.assertTrue(program.running())
        result = capture()
        self.assertEqual(result.stdout, os.path.join(DESKTOP, "P-001.png") + "\n", result.stderr)

    def test_a_connection_that_says_nothing_is_closed_and_the_instance_answers_on(self):
        program = self.started()
        # A program that connects and never sends holds none of the instance's
        # descriptors for long; nor does one that stops in the middle of a request.
        silent = []
        for data in (b"", bytes([3, 0, 20]) + b"area=0\n"):
            s = socket.socket(socket.AF_UNIX)
            self.addCleanup(s.close)
            s.settimeout(30)
            s.connect(SOCKET)
            s.sendall(data)
            silent.append(s)
        for s in silent:
            try:
                answer = s.recv(64)
            except ConnectionResetError:
                answer = b""
            self.assertEqual(answer, b"", "an idle connection was not closed")
        self.assertTrue(program.running())
        result = capture()
        self.assertEqual(result.stdout, os.path.join(DESKTOP, "P-001.png") + "\n", result.stderr)


class LongCaptureTest(DesktopTest):
    """The command waits for as long as the instance works on its capture, and no longer
    than the instance lives. The tests shorten the silence after which the command takes
    the instance for hung from half a minute to a few seconds (PICTARO_TEST_SILENCE_MS)."""

    SILENCE = dict(os.environ, PICTARO_TEST_SILENCE_MS="4000")

    def setUp(self):
        super().setUp()
        write_hive({"mouse": 0})
        run("xdotool", "mousemove", "5", "5")
        self.program = self.start("/start")
        wait_for(tray_icons, what="the tray icon")

    def command(self, *options):
        return subprocess.Popen([BIN, "--capture", *options], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=self.SILENCE)

    def test_a_delay_longer_than_the_silence_is_waited_out(self):
        result = run(BIN, "--capture", "--delay", "9", env=self.SILENCE, timeout=60)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, os.path.join(DESKTOP, "P-001.png") + "\n", ""))

    def test_an_instance_killed_or_stopped_while_the_command_waits_is_told(self):
        waiting = self.command("--delay", "3600")
        wait_for(lambda: request_taken(waiting.pid, self.program.pid), timeout=30,
                 what="the instance to take the request")
        self.program.proc.kill()
        # At once, not when the hour is up.
        out, err = waiting.communicate(timeout=10)
        self.assertEqual((waiting.returncode, out), (1, ""))
        self.assertIn("The running Pictaro ended before it answered.", err)
        self.program.wait()

        # A stopped instance sends no sign of work: after the silence the command says so.
        program = self.start("/start")
        wait_for(tray_icons, what="the tray icon of the next instance")
        program.proc.send_signal(signal.SIGSTOP)
        self.addCleanup(lambda: program.proc.send_signal(signal.SIGCONT))
        out, err = self.command().communicate(timeout=30)
        self.assertIn("The running Pictaro gave no sign of life for 4 seconds.", err)
        program.proc.send_signal(signal.SIGCONT)


class FailureThenOverlayTest(DesktopTest):
    """A failure message of the instance, left open, never keeps the next capture's overlay
    from taking the pointer and the keys."""

    def test_after_a_failure_message_the_overlay_takes_a_drag_enter_and_esc(self):
        write_hive({"mouse": 0})
        run("xdotool", "mousemove", "5", "5")
        self.start("/start")
        wait_for(tray_icons, what="the tray icon")
        result = capture("--area", "window", "--to", "mp4")
        self.assertEqual(result.returncode, 1)
        box = wait_for(message_boxes, what="the instance's failure message")[0]

        def overlay():
            wait_for(lambda: windows_with_role("TFrmAnnotate"), what="the overlay")
            time.sleep(0.3)  # mapped is not yet taking the pointer

        # Left open longer than the command's silence: the command still waits for it.
        env = dict(os.environ, PICTARO_TEST_SILENCE_MS="4000")
        command = subprocess.Popen([BIN, "--capture", "--area", "select"], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(command.kill)
        overlay()
        time.sleep(5)
        drag(300, 200, 700, 500)
        run("xdotool", "key", "Return")
        out, err = command.communicate(timeout=30)
        self.assertEqual((command.returncode, err), (0, ""))
        self.assertEqual(run("identify", "-format", "%w %h", out.strip()).stdout, "400 300")
        wait_for(lambda: not windows_with_role("TFrmAnnotate"), what="the overlay to close")

        command = subprocess.Popen([BIN, "--capture", "--area", "select"], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(command.kill)
        overlay()
        run("xdotool", "key", "Escape")
        wait_for(lambda: not windows_with_role("TFrmAnnotate"), what="Esc to close the overlay")
        out, err = command.communicate(timeout=30)
        self.assertEqual((command.returncode, out), (1, ""))
        self.assertIn("Nothing was captured.", err)
        # The message is the user's to close; it was neither waited for nor lost.
        self.assertEqual(message_boxes(), [box])
        key_in(box, "Return")


class MissingModuleTest(DesktopTest):
    def test_without_its_module_the_command_keeps_its_exit_codes_and_says_what_failed(self):
        folder = tempfile.mkdtemp()
        alone = os.path.join(folder, "pictaro")
        shutil.copy(BIN, alone)
        for what, args, code, said in (
                ("a wrong option", ["--capture", "--to", "bogus"], 2, '"bogus"'),
                ("a missing folder", ["--capture", "--folder", "/nonexistent"], 2, "/nonexistent"),
                ("a plain start", [], 1, None)):
            with self.subTest(what):
                result = run(alone, *args)
                self.assertEqual((result.returncode, result.stdout), (code, ""), result.stderr)
                self.assertIn("pictaro: the program cannot be loaded", result.stderr)
                self.assertIn("pictaro-app.so", result.stderr)
                if said:
                    self.assertIn(said, result.stderr)
        # With an instance running, the command needs nothing of the module: its captures
        # and the instance's own reasons come through as ever.
        self.start("/start")
        wait_for(tray_icons, what="the tray icon")
        result = run(alone, "--capture", timeout=30)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, os.path.join(DESKTOP, "P-001.png") + "\n", ""))
        result = run(alone, "--capture", "--area", "web", timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertIn("No web page window is open", result.stderr)
