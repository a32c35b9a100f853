"""Drives the real build/pictaro on the test desktop, as a user would see it.

Each test module runs under tests/isolated, so HOME, XDG folders and the instance's
runtime folder are its own; DISPLAY points at the private desktop.
"""
import ctypes
import ctypes.util
import json
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

BIN = os.environ.get("PICTARO_BIN", "build/pictaro")
HOME = os.environ.get("HOME", "")
CONFIG_HOME = os.environ.get("XDG_CONFIG_HOME", os.path.join(HOME, ".config"))
HIVE = os.path.join(CONFIG_HOME, "pictaro", "user.reg")
KEY = r"Software\Varnhold\Pictaro"


def run(*args, timeout=10, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=timeout, **kw)


def wait_for(predicate, timeout=10.0, interval=0.05, what="condition"):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


def retry(action, check, what):
    """Does action until check() holds, three times at most. On a busy machine keys can
    outrun a menu's or list's popup; like a user whose choice did not register, the test
    then tries again."""
    for _ in range(3):
        action()
        try:
            return wait_for(check, timeout=3, what=what)
        except AssertionError:
            continue
    raise AssertionError(f"never got {what}")


# --- the hive -----------------------------------------------------------------------

def read_hive(path=HIVE):
    """The hive as {key path: {value name: (type, data)}}; dwords as ints, strings as str."""
    keys, current = {}, None
    with open(path, encoding="utf-8-sig") as f:
        lines = f.read().splitlines()
    assert lines and lines[0] in ("Windows Registry Editor Version 5.00", "REGEDIT4"), lines[:1]
    for line in lines[1:]:
        if not line.strip() or line.startswith(";"):
            continue
        if line.startswith("["):
            current = keys.setdefault(line[1:-1], {})
            continue
        m = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
        assert m and current is not None, f"bad hive line {line!r}"
        name, data = m.group(1).replace('\\"', '"').replace("\\\\", "\\"), m.group(2)
        if data.startswith("dword:"):
            value = int(data[6:], 16)
            current[name] = ("dword", value - (1 << 32) if value >= 1 << 31 else value)
        elif data.startswith('"'):
            current[name] = ("sz", data[1:-1].replace('\\"', '"').replace("\\\\", "\\"))
        else:
            current[name] = ("hex", data)
    return keys


def settings():
    """The program's own values: {name: value}."""
    return {name: value for name, (_, value) in read_hive().get(KEY, {}).items()}


def write_hive(values, path=HIVE):
    """Writes a hive with the program's key holding values ({name: int|str})."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    lines = ["Windows Registry Editor Version 5.00", "", "[Software]", "",
             r"[Software\Varnhold]", "", f"[{KEY}]"]
    for name, value in values.items():
        if isinstance(value, int):
            lines.append(f'"{name}"=dword:{value & 0xFFFFFFFF:08x}')
        else:
            lines.append('"%s"="%s"' % (name, value.replace("\\", "\\\\").replace('"', '\\"')))
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


# --- windows on the desktop ---------------------------------------------------------

def xprop(window, *props):
    return run("xprop", "-id", str(window), *props).stdout


def visible_windows(name="Pictaro"):
    out = run("xdotool", "search", "--onlyvisible", "--name", f"^{name}$").stdout
    return [int(w) for w in out.split()]


def program_windows():
    """Every visible window of the program, whatever its title's language."""
    out = run("xdotool", "search", "--onlyvisible", "--class", "^pictaro$").stdout
    return [int(w) for w in out.split()]


def main_windows():
    """Visible main windows of any running instance (the window role marks them)."""
    return [w for w in visible_windows() if '"TFrmPictaro"' in xprop(w, "WM_WINDOW_ROLE")]


def new_popups(before):
    """Windows of the program that were not there before and have no role of their own:
    a menu that has opened (not the balloon that tells of a capture by the tray icon)."""
    return [w for w in set(program_windows()) - before
            if "not found" in xprop(w, "WM_WINDOW_ROLE") and w not in balloons()]


def balloons():
    """The program's balloons by its tray icon: tooltip windows of its own."""
    return [w for w in program_windows()
            if "_NET_WM_WINDOW_TYPE_TOOLTIP" in xprop(w, "_NET_WM_WINDOW_TYPE")]


def message_boxes():
    """Visible message boxes the program shows without waiting for them."""
    return [w for w in program_windows() if '"PictaroMessage"' in xprop(w, "WM_WINDOW_ROLE")]


def windows_with_role(role):
    """Visible windows of the program with this window role."""
    return [w for w in program_windows() if f'"{role}"' in xprop(w, "WM_WINDOW_ROLE")]


def geometry(window):
    """(x, y, width, height) of a window on the root, as the X server has it."""
    out = run("xwininfo", "-id", str(window)).stdout
    values = [int(re.search(rf"{label}:\s+(-?\d+)", out).group(1))
              for label in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
    return tuple(values)


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("cursor", ctypes.c_ulong)]


# --- captures of the region frame ---------------------------------------------------

FRAME_HEAD = 25   # the frame's head bar and border, in pixels at scale 1
FRAME_BORDER = 6


def rgb(path, crop=None):
    """The 8-bit RGB bytes of an image file, or of the rectangle crop=(x, y, w, h) of it."""
    args = ["convert", path]
    if crop:
        args += ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"]
    return subprocess.run(args + ["-depth", "8", "rgb:-"], capture_output=True, check=True,
                          timeout=30).stdout


def show_swirl(test, size, colours, swirl, x, y):
    """Shows a picture with no two neighbouring pixels alike (a swirled gradient of
    size "WxH" between colours "a-b") at (x, y) for the rest of test, under what a
    capture takes."""
    image = os.path.join(tempfile.mkdtemp(), "under.png")
    run("convert", "-size", size, "gradient:" + colours, "-swirl", str(swirl), image)
    viewer = subprocess.Popen(["display", "-geometry", f"+{x}+{y}", image])
    test.addCleanup(lambda: (viewer.kill(), viewer.wait()))
    # Drawn once the viewer's window has the picture's size and shows about as many
    # colours as the picture has (the desktop behind it has a few).
    width, height = (int(v) for v in size.split("x"))
    count = lambda pixels: len({pixels[i:i + 3] for i in range(0, len(pixels), 3)})
    wanted = count(rgb(image)) // 2

    def shown():
        for window in run("xdotool", "search", "--onlyvisible", "--name",
                          re.escape(os.path.basename(image))).stdout.split():
            place = geometry(int(window))
            if place[2:] == (width, height) and count(screen_rgb(*place)) >= wanted:
                return True
        return False
    wait_for(shown, timeout=30, what="the picture under the capture on the screen")


def screen_rgb(x, y, width, height):
    """The screen's pixels in the rectangle, three bytes each, row by row."""
    return subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                           "-depth", "8", "rgb:-"], capture_output=True, timeout=20).stdout


def pointer_at(x, y):
    """Whether the server has the pointer at (x, y)."""
    out = run("xdotool", "getmouselocation").stdout
    return f"x:{x} y:{y} " in out


def settled_screen(path, area=None):
    """A picture of the whole screen in path, taken once the screen (or area of it, where
    something else on the screen moves by itself, as the region frame's dashes do) has
    stopped changing: two pictures in a row alike (whatever a moved pointer left behind, a
    hover or a tooltip, has been redrawn)."""
    last = []

    def still():
        run("import", "-window", "root", path, timeout=30)
        now = rgb(path, area) if area else rgb(path)
        same = last == [now]
        last[:] = [now]
        return same
    wait_for(still, timeout=30, interval=0.1, what="the screen to stop changing")
    return path


def capture_with_screen(desktop, area=None):
    """Presses Print with the pointer out of the way and returns the capture P-001.png in
    desktop and a picture of the whole screen taken just before, as it rests (area: the
    part compared, where the rest of the screen moves by itself)."""
    run("xdotool", "mousemove", "5", "5")
    wait_for(lambda: pointer_at(5, 5), what="the pointer in the corner")
    screen = settled_screen(os.path.join(tempfile.mkdtemp(), "screen.png"), area)
    run("xdotool", "key", "Print")
    shot = os.path.join(desktop, "P-001.png")
    wait_for(lambda: os.path.exists(shot), what="P-001.png")
    return shot, screen


DESKTOP = os.path.join(HOME, "Desktop")


def desktop_files():
    """The captures written to the desktop folder, by name."""
    return sorted(f for f in os.listdir(DESKTOP) if f.startswith("P-"))


def screen_now():
    """A picture of the whole screen, taken by another program."""
    path = os.path.join(tempfile.mkdtemp(), "screen.png")
    run("import", "-window", "root", path, timeout=30)
    return path


def probe(path):
    """The film's streams by kind, each with the number of its packets read from the file
    (nb_read_packets: one a frame for the picture), and its duration."""
    out = run("ffprobe", "-v", "error", "-count_packets", "-show_streams", "-show_format",
              "-of", "json", path, timeout=60)
    if out.returncode != 0:
        raise AssertionError(f"ffprobe cannot read {path}: {out.stderr}")
    info = json.loads(out.stdout)
    return {s["codec_type"]: s for s in info["streams"]}, float(info["format"]["duration"])


def xlib():
    """Xlib through ctypes, with the prototypes the tests' own X clients use."""
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateWindow.restype = ctypes.c_ulong
    x11.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_void_p, ctypes.c_ulong,
                                  ctypes.POINTER(XSetWindowAttributes)]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_void_p, ctypes.c_int]
    x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                             ctypes.c_int, ctypes.c_int, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def release_held_keys():
    """Lets go, through XTEST, of every key the X server holds down; returns their keycodes.
    A key the server holds takes its next press for a repeat of the held one, which no
    program sees as a press: only its release arrives (one Enter lost)."""
    x11 = xlib()
    x11.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst"))
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        return []
    try:
        keymap = ctypes.create_string_buffer(32)
        x11.XQueryKeymap(display, keymap)
        held = [code for code in range(8, 256) if keymap.raw[code // 8] >> (code % 8) & 1]
        for code in held:
            xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x11.XSync(display, 0)
        return held
    finally:
        x11.XCloseDisplay(display)


def key_in(window, *names):
    """Presses keys in window, whether it has the focus or not. xdotool sends each press and
    each release by XTEST while the window has the focus and as an event to the window
    otherwise: a message box that closes on Enter's press has lost the focus by the
    release, which the server then never sees, and it holds Enter down. What it holds is
    let go afterwards."""
    run("xdotool", "key", "--window", str(window), *names)
    release_held_keys()


class Panel:
    """A window of one colour (0xRRGGBB) from another X client, placed exactly and shown
    above everything: no window manager frames or moves it (override-redirect), and the
    server paints it, so it needs no event loop."""

    CW_BACK_PIXEL, CW_OVERRIDE_REDIRECT = 1 << 1, 1 << 9

    def __init__(self, x, y, width, height, rgb):
        x11 = xlib()
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        attributes = XSetWindowAttributes(background_pixel=rgb, override_redirect=1)
        # Depth and visual of the parent (CopyFromParent), input and output: on a
        # TrueColor screen the pixel value is the colour itself.
        self.window = x11.XCreateWindow(self.display, x11.XDefaultRootWindow(self.display), x, y,
                                        width, height, 0, 0, 1, None,
                                        self.CW_BACK_PIXEL | self.CW_OVERRIDE_REDIRECT,
                                        ctypes.byref(attributes))
        x11.XMapRaised(self.display, self.window)
        x11.XSync(self.display, 0)

    def close(self):
        self.x11.XCloseDisplay(self.display)


# --- the test printer ------------------------------------------------------------------

def printed_pdf(out, before, timeout=60):
    """The PDF the test printer wrote into out since before (the names then), once the
    print server has no job left."""
    def done():
        new = sorted(n for n in os.listdir(out) if n.endswith(".pdf") and n not in before)
        return new and not run("lpstat", "-o").stdout.strip() and os.path.join(out, new[-1])
    return wait_for(done, timeout=timeout, what="a printed page")


def printed_pages(pdf, dpi=100):
    """The pages of a PDF as Ghostscript draws them: [(width, height, RGB bytes)]."""
    folder = tempfile.mkdtemp()
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", f"-r{dpi}",
                    "-sOutputFile=" + os.path.join(folder, "page-%d.png"), pdf],
                   check=True, capture_output=True, timeout=120)
    pages = []
    for n in range(1, len(os.listdir(folder)) + 1):
        page = os.path.join(folder, f"page-{n}.png")
        width, height = (int(v) for v in run("identify", "-format", "%w %h", page).stdout.split())
        pages.append((width, height, rgb(page)))
    return pages


def keys(*names):
    """Presses keys as a user types them, a little apart."""
    run("xdotool", "key", "--delay", "80", *names)


def keys_for(test, text):
    """Puts each character of text beyond ASCII on a spare key of the test desktop until
    the test ends, so that `xdotool type` finds it there. Left to itself, xdotool puts
    such a character on a spare key for one press and takes it off again at once: a
    program busy at that moment reads the changed keyboard map after the character has
    gone, and the press gives no text."""
    spare = [line.split()[1] for line in run("xmodmap", "-pke").stdout.splitlines()
             if line.split()[2:] == ["="]]
    chars = sorted({c for c in text if ord(c) > 0x7e})
    # One spare key stays free for xdotool's own use.
    test.assertLess(len(chars), len(spare), "too few spare keys on the test desktop")
    placed = list(zip(spare, chars))
    run("xmodmap", *(a for key, c in placed for a in ("-e", f"keycode {key} = U{ord(c):04X}")),
        check=True)
    test.addCleanup(run, "xmodmap", *(a for key, _ in placed for a in ("-e", f"keycode {key} =")))


def held_drag(x0, y0, x1, y1):
    """Presses the left button at (x0, y0) and moves to (x1, y1) in a few steps, holding it."""
    run("xdotool", "mousemove", str(x0), str(y0), "mousedown", "1")
    time.sleep(0.2)
    for step in range(1, 5):
        run("xdotool", "mousemove", str(x0 + (x1 - x0) * step // 4),
            str(y0 + (y1 - y0) * step // 4))
        time.sleep(0.1)


def drag(x0, y0, x1, y1):
    """Drags with the left button from (x0, y0) to (x1, y1) in a few moves, as a hand does."""
    held_drag(x0, y0, x1, y1)
    run("xdotool", "mouseup", "1")
    time.sleep(0.2)


def active_window():
    out = run("xdotool", "getactivewindow").stdout.strip()
    return int(out) if out else 0


def close_window(window):
    """The window's close box, through the window manager."""
    run("wmctrl", "-i", "-c", hex(window))


def tray_icons():
    """Windows of ours embedded in the tray host's panel, with their root position."""
    tree = run("xwininfo", "-root", "-tree").stdout.splitlines()
    icons, panel_indent = [], None
    for line in tree:
        indent = len(line) - len(line.lstrip())
        if '("panel" "trayer")' in line:
            panel_indent = indent
            continue
        if panel_indent is not None and indent <= panel_indent and line.strip():
            panel_indent = None
        if panel_indent is not None and '("pictaro" "pictaro")' in line:
            m = re.search(r"(0x[0-9a-f]+).*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", line)
            if m:
                wid, w, h, x, y = m.groups()
                icons.append((int(wid, 16), int(x) + int(w) // 2, int(y) + int(h) // 2))
    return icons


class Pictaro:
    """One started program; stopped and reaped at the end of the test."""

    count = 0

    def __init__(self, *args, env=None):
        Pictaro.count += 1
        self.log_path = os.path.join(HOME, f"pictaro-{Pictaro.count}.log")
        self.log = open(self.log_path, "w")
        self.started = time.monotonic()
        self.proc = subprocess.Popen([BIN, *args], stdout=self.log, stderr=subprocess.STDOUT,
                                     env=env or os.environ.copy())

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout=10):
        return self.proc.wait(timeout=timeout)

    def output(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        if self.running():
            self.proc.send_signal(signal.SIGKILL)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        self.log.close()


class DesktopTest(unittest.TestCase):
    """Starts programs with start(); whatever a test started is gone after it."""

    def setUp(self):
        self.programs = []
        # Each test starts with no key held, as a user's keyboard is.
        release_held_keys()
        # Each test starts as a new user would: no settings, nothing on the desktop.
        if os.path.exists(HIVE):
            os.remove(HIVE)
        desktop = os.path.join(HOME, "Desktop")
        for name in os.listdir(desktop) if os.path.isdir(desktop) else []:
            os.remove(os.path.join(desktop, name))

    def tearDown(self):
        for program in self.programs:
            program.stop()
        # The next test starts on an empty desktop.
        wait_for(lambda: not main_windows() and not tray_icons() and not message_boxes(),
                 what="windows to go")

    def start(self, *args, **kw):
        program = Pictaro(*args, **kw)
        self.programs.append(program)
        return program

    def start_shown(self, *args, focus=True):
        program = self.start(*args)
        window = wait_for(lambda: main_windows(), what="the main window")[0]
        if focus:
            # Input goes astray until the window manager has given the window the focus.
            wait_for(lambda: active_window() == window, what="the main window's focus")
        return program, window


def request_taken(command, instance):
    """Whether the running instance (a pid) has read the whole request of the capture
    command (another pid) and holds its connection open to answer it later: the
    instance's end of the command's connection is its own and has no byte left unread."""
    inodes = set()
    try:
        for fd in os.listdir(f"/proc/{command}/fd"):
            link = os.readlink(f"/proc/{command}/fd/{fd}")
            if link.startswith("socket:["):
                inodes.add(link[8:-1])
    except OSError:
        return False
    # Netid State Recv-Q Send-Q Local-Address Inode Peer-Address Inode Process
    for line in run("ss", "-xpn").stdout.splitlines():
        fields = line.split()
        if (len(fields) >= 9 and fields[0] == "u_str" and fields[7] in inodes
                and f"pid={instance}," in line):
            return fields[2] == "0"
    return False
