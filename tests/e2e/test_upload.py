"""The image store target on the real program: the hotkey uploads the capture to a loopback
store, a bar at the bottom of the screen shows the upload, and the returned link opens;
every kind of failure is said once and opens nothing."""
import ctypes
import ctypes.util
import os
import queue
import re
import subprocess
import threading
import time

from netserve import LinkOpener, LoopbackServer, http_answer
from pictaro import (BIN, HOME, DesktopTest, active_window, Panel, XSetWindowAttributes, geometry,
                     key_in, main_windows,
                     message_boxes, new_popups, program_windows, retry, run, tray_icons, wait_for,
                     windows_with_role, write_hive, xlib, xprop)

DESKTOP = os.path.join(HOME, "Desktop")
WIDTH, HEIGHT = 1920, 1080
BAR_HEIGHT = 30
# The longest an upload may stand still before the program gives up, as the README states.
STALL_SECONDS = 15
UPLOAD_SETTINGS = {"area": 0, "saveto": 6, "mouse": 0, "sound": 1}
# Four quadrants of their own colour: the upload must carry exactly these pixels.
QUADRANTS = [(0, 0, 0x102030), (WIDTH // 2, 0, 0xC04080), (0, HEIGHT // 2, 0x20E060),
             (WIDTH // 2, HEIGHT // 2, 0xF0F0A0)]


# How long an upload of a small capture may take in all, as the README states: 10 s to
# connect, 20 s for the answer, and the body's time on a slow line.
UPLOAD_LIMIT = 10 + 20 + 5


def peak_memory(pid):
    """The most memory the process has held, in bytes."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmHWM")


def kept_capture(number):
    return os.path.join(DESKTOP, "P-%03d.png" % number)


def success(link):
    return http_answer(200, '{"status":"success","url":"%s","id":7}' % link)


def screen_pixels(x, y, w, h):
    """RGB bytes of a part of the screen as the X server has it."""
    return subprocess.run(["import", "-silent", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                           "-depth", "8", "rgb:-"], capture_output=True, timeout=20).stdout


def png_pixels(png):
    return subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=png,
                          capture_output=True, timeout=20).stdout


def window_under_pointer(x, y):
    run("xdotool", "mousemove", str(x), str(y))
    out = run("xdotool", "getmouselocation", "--shell").stdout
    return int(re.search(r"WINDOW=(\d+)", out).group(1))


class Dock:
    """A panel docked at the bottom of the screen, as a desktop's task bar is: a window the
    window manager keeps, typed as a dock, reserving the bottom rows with its strut."""

    def __init__(self, height):
        x11 = xlib()
        self.x11 = x11
        d = self.display = x11.XOpenDisplay(None)
        attributes = XSetWindowAttributes(background_pixel=0x303030)
        self.window = x11.XCreateWindow(d, x11.XDefaultRootWindow(d), 0, HEIGHT - height, WIDTH,
                                        height, 0, 0, 1, None, Panel.CW_BACK_PIXEL,
                                        ctypes.byref(attributes))
        atom = lambda name: x11.XInternAtom(d, name.encode(), 0)
        dock = (ctypes.c_long * 1)(atom("_NET_WM_WINDOW_TYPE_DOCK"))
        x11.XChangeProperty(d, self.window, atom("_NET_WM_WINDOW_TYPE"), 4, 32, 0, dock, 1)
        strut = (ctypes.c_long * 12)(0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, WIDTH - 1)
        x11.XChangeProperty(d, self.window, atom("_NET_WM_STRUT_PARTIAL"), 6, 32, 0, strut, 12)
        x11.XMapWindow(d, self.window)
        x11.XSync(d, 0)
        wait_for(lambda: hex(self.window)[2:] in run("xprop", "-root", "_NET_CLIENT_LIST").stdout,
                 what="the window manager to take the dock")

    def close(self):
        self.x11.XCloseDisplay(self.display)


class UploadTest(DesktopTest):
    def setUp(self):
        super().setUp()
        self.opener = LinkOpener()
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.stop()
        super().tearDown()

    def store(self, answer):
        server = LoopbackServer(answer)
        self.servers.append(server)
        return server

    def start_uploading(self, server_port, *args):
        write_hive(UPLOAD_SETTINGS)
        env = self.opener.env(PICTARO_STORE_HOST=f"127.0.0.1:{server_port}")
        program = self.start("/start", *args, env=env)
        wait_for(lambda: program.running() and tray_icons(), what="the program to start")
        return program

    def upload(self, server):
        """Presses the hotkey until the store has one more request."""
        count = len(server.requests())
        retry(lambda: run("xdotool", "key", "Print"), lambda: len(server.requests()) > count,
              "the request at the store")

    def bar(self):
        return wait_for(lambda: windows_with_role("TProgressForm"), what="the upload bar")[0]

    def failure_box(self, timeout=10):
        box = wait_for(message_boxes, timeout=timeout, what="the failure message")
        time.sleep(0.5)
        self.assertEqual(len(message_boxes()), 1, "the failure was said more than once")
        self.assertTrue(windows_with_role("TProgressForm"), "the bar went before the message")
        return box[0]

    def dismiss(self, box):
        retry(lambda: key_in(box, "Return"),
              lambda: box not in message_boxes(), "the message to be dismissed")

    def test_upload_sends_the_capture_shows_the_bar_and_opens_the_link(self):
        release = threading.Event()

        def answer(exchange):
            release.wait(30)
            return success("http:\\/\\/127.0.0.1\\/i\\/P-1.png")
        server = self.store(answer)
        panels = [Panel(x, y, WIDTH // 2, HEIGHT // 2, rgb) for x, y, rgb in QUADRANTS]
        try:
            self.start_uploading(server.port)
            self.upload(server)
            bar = self.bar()

            # The bar lies along the bottom of the screen (the tray host's panel at the top
            # changes nothing), half see-through, and the mouse goes through it.
            self.assertEqual(geometry(bar), (0, HEIGHT - BAR_HEIGHT, WIDTH, BAR_HEIGHT))
            opacity = int(xprop(bar, "_NET_WM_WINDOW_OPACITY").split("=")[1])
            self.assertAlmostEqual(opacity / 0xFFFFFFFF, 140 / 255, places=3)
            self.assertEqual(window_under_pointer(20, HEIGHT - 15), panels[2].window,
                             "the bar takes the mouse")
            # Not a window the window manager keeps: no task bar entry, never the focus.
            self.assertNotIn(hex(bar)[2:], run("xprop", "-root", "_NET_CLIENT_LIST").stdout)
            self.assertNotEqual(active_window(), bar)
            # All of the request is out: the gauge is filled to its right end.
            wait_for(lambda: screen_pixels(WIDTH - 20, HEIGHT - 20, 1, 1) == b"\xff\x00\x00",
                     what="a full red gauge")
        finally:
            for panel in panels:
                panel.close()

        # The program answers while the store takes its time: a later start shows the
        # window, whose menu opens; the hotkey meanwhile captures nothing more.
        subprocess.run([BIN], env=self.opener.env(), timeout=10)
        window = wait_for(main_windows, what="the main window during the upload")[0]
        before = set(program_windows())
        retry(lambda: run("xdotool", "mousemove", "--window", str(window), "100", "170",
                          "click", "3"), lambda: new_popups(before), "the menu during the upload")
        run("xdotool", "key", "Escape")
        run("xdotool", "key", "Print")
        time.sleep(1)
        release.set()

        wait_for(self.opener.opened, what="the link to open")
        self.assertEqual(self.opener.settle(1), ["http://127.0.0.1/i/P-1.png"])
        wait_for(lambda: not windows_with_role("TProgressForm"), what="the bar to go")
        self.assertEqual(message_boxes(), [])
        self.assertEqual(len(server.requests()), 1, "a press during the upload uploaded again")

        request = server.requests()[0]
        lines = request.head.split(b"\r\n")
        self.assertEqual(lines[0], b"POST /image HTTP/1.0")
        headers = [tuple(line.split(b": ", 1)) for line in lines[1:]]
        names = [name for name, _ in headers]
        self.assertEqual(sorted(names), [b"Content-Length", b"Content-Type", b"Host",
                                         b"User-Agent"], headers)
        values = dict(headers)
        self.assertLess(names.index(b"Host"), names.index(b"Content-Type"))
        self.assertEqual(values[b"Host"], b"127.0.0.1:%d" % server.port)
        self.assertEqual(values[b"User-Agent"], b"Pictaro Uploader")
        self.assertEqual(int(values[b"Content-Length"]), len(request.body))
        self.assertTrue(request.complete)
        m = re.fullmatch(rb"multipart/form-data; boundary=([0-9A-Za-z'()+_,./:=?-]{1,70})",
                         values[b"Content-Type"])
        self.assertIsNotNone(m, values[b"Content-Type"])
        boundary = m.group(1)
        start = (b"--" + boundary + b"\r\n"
                 b'Content-Disposition: form-data; name="file"; filename="pictaro.png"\r\n'
                 b"Content-Type: image/png\r\n\r\n")
        end = b"\r\n--" + boundary + b"--\r\n"
        self.assertTrue(request.body.startswith(start), request.body[:200])
        self.assertTrue(request.body.endswith(end), request.body[-100:])
        png = request.body[len(start):-len(end)]
        self.assertNotIn(b"--" + boundary, png)
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")

        expected = bytearray(WIDTH * HEIGHT * 3)
        for x0, y0, rgb in QUADRANTS:
            row = bytes([rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF]) * (WIDTH // 2)
            for y in range(y0, y0 + HEIGHT // 2):
                expected[(y * WIDTH + x0) * 3:(y * WIDTH + x0 + WIDTH // 2) * 3] = row
        self.assertTrue(png_pixels(png) == bytes(expected), "the PNG is not the screen")

    def test_bar_sits_above_a_panel_docked_at_the_bottom(self):
        release = threading.Event()
        server = self.store(lambda exchange: (release.wait(30), success("http://a.test/x"))[1])
        dock = Dock(40)
        try:
            self.start_uploading(server.port)
            self.upload(server)
            self.assertEqual(geometry(self.bar()), (0, HEIGHT - 40 - BAR_HEIGHT, WIDTH, BAR_HEIGHT))
        finally:
            release.set()
            dock.close()
        wait_for(self.opener.opened, what="the link to open")

    def test_each_failure_is_said_once_and_opens_nothing(self):
        cases = [
            ("status error", http_answer(200, '{"status":"error","url":"http://127.0.0.1/a"}')),
            ("status 500", http_answer(500, '{"status":"success","url":"http://127.0.0.1/a"}')),
            ("no link", http_answer(200, '{"status":"success"}')),
            ("empty link", http_answer(200, '{"status":"success","url":""}')),
            ("blank after the colon",
             http_answer(200, '{"status": "success","url":"http://127.0.0.1/a"}')),
            ("broken escape", http_answer(200, '{"status":"success","url":"http:\\/\\/a\\uZZ9"}')),
            ("not a web link", http_answer(200, '{"status":"success","url":"file:///etc/passwd"}')),
            ("no answer at all", b""),
        ]
        answers = queue.Queue()
        for _, reply in cases:
            answers.put(reply)
        server = self.store(lambda exchange: answers.get())
        program = self.start_uploading(server.port)
        for number, (name, _) in enumerate(cases + [("connection refused", None)], 1):
            with self.subTest(name):
                if name == "connection refused":
                    server.stop()
                    run("xdotool", "key", "Print")
                else:
                    self.upload(server)
                self.dismiss(self.failure_box())
                self.assertEqual(self.opener.opened(), [])
                # Nothing is lost: the capture is in the save folder, and the message
                # names the file.
                kept = kept_capture(number)
                self.assertIn(kept, program.output())
                with open(kept, "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", kept)
                wait_for(lambda: not windows_with_role("TProgressForm"), what="the bar to go")
        # Each upload has a boundary of its own.
        boundaries = {r.head.split(b"boundary=")[1].split(b"\r\n")[0] for r in server.requests()}
        self.assertEqual(len(boundaries), len(cases))

    def test_answers_without_end_or_in_a_trickle_are_given_up_on_and_the_capture_kept(self):
        head = b"HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n"

        def endless():
            yield head + b'{"status":"success","url":"http://127.0.0.1/a"'
            piece = b' ' * 65536
            while True:
                yield piece

        def trickle():
            # A byte a second: the transfer never stands still for the stall limit.
            yield head
            while True:
                yield b" "
                time.sleep(1)
        answers = queue.Queue()
        answers.put(endless)
        answers.put(trickle)
        server = self.store(lambda exchange: answers.get()())
        program = self.start_uploading(server.port)
        for number, name in ((1, "without end"), (2, "in a trickle")):
            with self.subTest(name):
                self.upload(server)
                self.dismiss(self.failure_box(timeout=UPLOAD_LIMIT + 60))
                self.assertLess(peak_memory(program.pid), 400 * 2**20)
                self.assertIn(kept_capture(number), program.output())
                self.assertTrue(os.path.isfile(kept_capture(number)))
                self.assertEqual(self.opener.opened(), [])

    def test_first_key_ending_in_url_gives_the_link(self):
        server = self.store(lambda exchange: http_answer(
            200, '{"status":"success","thumb_url":"https:\\/\\/127.0.0.1\\/t.png",'
                 '"url":"https:\\/\\/127.0.0.1\\/i.png"}'))
        self.start_uploading(server.port)
        self.upload(server)
        wait_for(self.opener.opened, what="a link to open")
        self.assertEqual(self.opener.settle(), ["https://127.0.0.1/t.png"])

    def test_store_that_never_answers_is_given_up_on(self):
        server = self.store(lambda exchange: None)
        self.start_uploading(server.port)
        self.upload(server)
        sent = time.monotonic()
        self.failure_box(timeout=STALL_SECONDS + 10)
        self.assertLess(time.monotonic() - sent, STALL_SECONDS + 5)
        self.assertEqual(self.opener.opened(), [])

    def test_quitting_during_an_upload_does_not_wait_for_the_store(self):
        server = self.store(lambda exchange: None)
        program = self.start_uploading(server.port)
        self.upload(server)
        self.bar()
        asked = time.monotonic()
        self.assertEqual(run(BIN, "/uninst").returncode, 0)
        program.wait(timeout=STALL_SECONDS)
        # Well before the store would have been given up on.
        self.assertLess(time.monotonic() - asked, 5)
        self.assertEqual(message_boxes(), [], "the closing program reported a failure")
        self.assertEqual(self.opener.opened(), [])
