"""The web page area on the real program: its browser window, and whole pages captured
with the hotkey from pages a local web server serves. Chromium is heavy to start, so each
test starts the program once and walks through several pages in it."""
import functools
import http.server
import os
import struct
import subprocess
import tempfile
import threading
import time

from pictaro import (DesktopTest, close_window, geometry, retry, run, settings, wait_for,
                     windows_with_role)

DESKTOP = os.path.join(os.environ.get("HOME", ""), "Desktop")
BAND = 300
COLOURS = [(255, 0, 0), (0, 160, 0), (0, 0, 255), (255, 200, 0), (200, 0, 200),
           (0, 200, 200), (128, 0, 0), (0, 64, 128), (90, 90, 90), (255, 128, 64)]


def band_colour(y):
    return COLOURS[(y // BAND) % len(COLOURS)]


def bands(title, height, extra=""):
    """A page 1000 pixels wide and height tall: a band of its own colour every 300 pixels,
    each with a line of text in it."""
    rows = []
    for top in range(0, height, BAND):
        r, g, b = band_colour(top)
        rows.append(f'<div style="height:{min(BAND, height - top)}px;background:rgb({r},{g},{b});'
                    f'color:rgb({r},{g},{b})">band {top}</div>')
    return (f"<!doctype html><title>{title}</title>"
            "<style>html,body{margin:0}body{width:1000px}div{overflow:hidden}</style>"
            f"<body>{extra}{''.join(rows)}</body>")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def png_pixels(path):
    """(width, height, rgb bytes) of a PNG of any size (ImageMagick refuses tall ones)."""
    with open(path, "rb") as f:
        header = f.read(24)
    width, height = struct.unpack(">II", header[16:24])
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt",
                          "rgb24", "-"], capture_output=True, check=True, timeout=60).stdout
    return width, height, raw


def engine_processes(program):
    out = run("pgrep", "-P", str(program.pid), "-f", "QtWebEngineProcess").stdout
    return out.split()


class WebPageTest(DesktopTest):
    @classmethod
    def setUpClass(cls):
        cls.www = tempfile.mkdtemp()
        # A second server is another site: its pages are frames the first one cannot read.
        cls.server, cls.other = serve(cls.www), serve(cls.www)
        cls.url = f"http://127.0.0.1:{cls.server.server_port}/"
        other = f"http://127.0.0.1:{cls.other.server_port}/"
        frame = '<iframe src="{}" style="display:block;width:600px;height:200px;border:0"></iframe>'
        pages = {
            "bands.html": bands("Bands", 3000),
            "tall.html": bands("Tall", 20000),
            "frame-doc.html": bands("Inner", 4500),
            # The frame's own document is taller than the page around it.
            "frame.html": bands("Framed", 1200, frame.format("frame-doc.html")),
            # Another site's frame first: the scan stops there and never reaches the tall
            # frame after it.
            "cross.html": bands("Cross", 1500, frame.format(other + "frame-doc.html")
                                + frame.format("frame-doc.html")),
            "links.html": bands("Links", 600, '<a id="a" href="bands.html" target="_blank" '
                                'style="display:block;height:300px">a new window</a>'),
        }
        for name, html in pages.items():
            with open(os.path.join(cls.www, name), "w") as f:
                f.write(html)

    @classmethod
    def tearDownClass(cls):
        for server in (cls.server, cls.other):
            server.shutdown()
            server.server_close()

    # --- acting as the user -----------------------------------------------------------

    def choose_area(self, window, keys, check, what):
        def choose():
            run("xdotool", "key", "Escape")
            run("xdotool", "mousemove", "--window", str(window), "80", "40", "click", "1")
            time.sleep(0.5)
            run("xdotool", "key", "--delay", "60", *keys, "Return")
        return retry(choose, check, what)

    def choose_web_page(self, window):
        # From the entire screen, the fifth entry.
        return self.choose_area(window, ["Home"] + ["Down"] * 4,
                                lambda: windows_with_role("TFrmIExplorer"), "the browser window")[0]

    def title(self, browser):
        return run("xdotool", "getwindowname", str(browser)).stdout.strip()

    def wait_title(self, browser, title, timeout=20):
        # The window manager shows the program's name after the page's own title.
        wait_for(lambda: self.title(browser).split(" \u2014 ")[0] == title, timeout=timeout,
                 what=f"the title {title!r}, not {self.title(browser)!r}")

    def open_page(self, browser, address, title):
        # Keys typed while a busy window is still moving the focus to the address field
        # go astray and another address opens: like a user, the test types it again.
        for attempt in range(2):
            run("xdotool", "windowactivate", "--sync", str(browser))
            run("xdotool", "key", "alt+d")
            # Blanks around the address are the user's typing, not part of it.
            run("xdotool", "type", "--delay", "15", f"  {address}  ")
            run("xdotool", "key", "Return")
            try:
                return self.wait_title(browser, title)
            except AssertionError:
                if attempt:
                    raise

    def click_in(self, window, x, y):
        left, top = geometry(window)[:2]
        run("xdotool", "mousemove", str(left + x), str(top + y), "click", "1")

    def capture(self, number):
        run("xdotool", "key", "Print")
        shot = os.path.join(DESKTOP, f"P-{number:03d}.png")
        wait_for(lambda: os.path.exists(shot), timeout=60, what=os.path.basename(shot))
        # The file is complete once its size stops changing.
        sizes = []
        wait_for(lambda: sizes.append(os.path.getsize(shot)) or sizes[-2:] == [sizes[-1]] * 2
                 and sizes[-1] > 0, interval=0.3, what="the whole file")
        return png_pixels(shot)

    def assert_bands(self, shot, width, height, page_height=None):
        got_width, got_height, rgb = shot
        self.assertEqual((got_width, got_height), (width, height))
        wrong = []
        for y in range(page_height or height):
            for x in (0, 500, 999):
                i = (y * got_width + x) * 3
                if tuple(rgb[i:i + 3]) != band_colour(y):
                    wrong.append((x, y, tuple(rgb[i:i + 3])))
        self.assertEqual(wrong[:5], [], f"{len(wrong)} pixels off their band")

    # --- the tests --------------------------------------------------------------------

    def test_pages_are_captured_whole_with_the_hotkey(self):
        program, window = self.start_shown()
        run("xdotool", "key", "Print")
        wait_for(lambda: os.path.exists(os.path.join(DESKTOP, "P-001.png")), what="P-001.png")
        self.assertEqual(engine_processes(program), [], "the engine runs without a web page")

        browser = self.choose_web_page(window)
        self.assertEqual(self.title(browser), "Pictaro")
        wait_for(lambda: engine_processes(program), what="the engine")
        # The address field says "https://" for the empty page; Alt+D takes the user there.
        def copy_address():
            run("xdotool", "windowactivate", "--sync", str(browser))
            run("xdotool", "key", "--delay", "100", "alt+d", "ctrl+a", "ctrl+c")
        retry(copy_address,
              lambda: run("xclip", "-o", "-selection", "clipboard").stdout == "https://",
              "https:// in the address field")

        self.open_page(browser, self.url + "bands.html", "Bands")
        self.assert_bands(self.capture(2), 1006, 3000)
        self.open_page(browser, self.url + "tall.html", "Tall")
        self.assert_bands(self.capture(3), 1006, 20000)

        # A readable frame's document sets the height; above it the page's own bands.
        self.open_page(browser, self.url + "frame.html", "Framed")
        width, height, _ = self.capture(4)
        self.assertEqual((width, height), (1006, 4500))
        # Another site's frame ends the scan but not the capture: the page's own height
        # (two frames of 200 and bands of 1500).
        self.open_page(browser, self.url + "cross.html", "Cross")
        width, height, _ = self.capture(5)
        self.assertEqual((width, height), (1006, 1900))
        self.assertTrue(program.running())

    def test_the_browser_window_follows_history_suppresses_new_windows_and_the_area_list(self):
        program, window = self.start_shown()
        browser = self.choose_web_page(window)
        wait_for(lambda: engine_processes(program), what="the engine")
        # Nothing to go back to yet: the button does nothing.
        self.click_in(browser, 12, 18)
        time.sleep(1.0)
        self.assertEqual(self.title(browser), "Pictaro")

        self.open_page(browser, self.url + "bands.html", "Bands")
        self.open_page(browser, self.url + "links.html", "Links")
        windows = set(run("xdotool", "search", "--onlyvisible", "--name", ".").stdout.split())
        self.click_in(browser, 500, 37 + 150)
        time.sleep(2.0)
        self.assertEqual(
            set(run("xdotool", "search", "--onlyvisible", "--name", ".").stdout.split()), windows,
            "a link to a new window opened one")
        self.assertTrue(self.title(browser).startswith("Links"))

        self.click_in(browser, 12, 18)
        self.wait_title(browser, "Bands")
        self.click_in(browser, 37, 18)
        self.wait_title(browser, "Links")

        # The close box goes back to the entire screen, and stores it.
        close_window(browser)
        wait_for(lambda: not windows_with_role("TFrmIExplorer"), what="the browser to close")
        wait_for(lambda: settings().get("area") == 0, what='"area" 0')
        run("xdotool", "mousemove", "5", "5")
        self.assertEqual(self.capture(1)[:2], (1920, 1080))

        # Shown again, it still holds its page; choosing the region closes it.
        browser = self.choose_web_page(window)
        self.wait_title(browser, "Links")
        self.choose_area(window, ["Home", "Down"], lambda: windows_with_role("TFrmArea"),
                         "the region frame")
        wait_for(lambda: not windows_with_role("TFrmIExplorer"), what="the browser to close")
        self.assertEqual(settings().get("area"), 1)
        self.assertTrue(program.running())
