"""Failures of a capture, reached through the real hotkey: each press that fails shows
one message with the reason in the user's language, leaves nothing behind, and the
program goes on; once the cause is gone, the next press captures."""
import contextlib
import ctypes
import os
import subprocess
import time

from pictaro import (HOME, DesktopTest, Panel, key_in, main_windows, message_boxes, printed_pages,
                     printed_pdf, retry, run, wait_for, write_hive, xlib)

SAVE = os.path.join(HOME, "captures")


def mount_tmpfs(folder, options):
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", folder], check=True)


def remount(folder, options):
    subprocess.run(["mount", "-o", "remount," + options, folder], check=True)


def unmount(folder):
    if os.path.ismount(folder):
        subprocess.run(["umount", "-l", folder], check=False)


def set_active_window(window):
    """What the window manager would report as the active window, as it does for a moment
    after the window it names has gone."""
    x11 = xlib()
    display = x11.XOpenDisplay(None)
    value = ctypes.c_ulong(window)  # Xlib passes 32-bit items as longs
    x11.XChangeProperty(display, x11.XDefaultRootWindow(display),
                        x11.XInternAtom(display, b"_NET_ACTIVE_WINDOW", 0), 33,  # WINDOW
                        32, 0, ctypes.byref(value), 1)  # PropModeReplace
    x11.XCloseDisplay(display)


def entries(folder):
    """Every entry of the folder, hidden ones included."""
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


@contextlib.contextmanager
def missing_folder():
    yield
    os.makedirs(SAVE)


@contextlib.contextmanager
def read_only_folder():
    # Root passes every permission check; a read-only file system stops root too.
    mount_tmpfs(SAVE, "ro,size=16m")
    try:
        yield
        remount(SAVE, "rw")
    except BaseException:
        unmount(SAVE)
        raise


FILLER = ".filler"


@contextlib.contextmanager
def full_disk():
    # A small disk, filled to the last block by another file.
    mount_tmpfs(SAVE, "size=1m")
    try:
        subprocess.run(["dd", "if=/dev/zero", "of=" + os.path.join(SAVE, FILLER), "bs=4k"],
                       capture_output=True, check=False)
        yield
        os.remove(os.path.join(SAVE, FILLER))
    except BaseException:
        unmount(SAVE)
        raise


@contextlib.contextmanager
def vanished_window():
    os.makedirs(SAVE, exist_ok=True)
    panel = Panel(100, 100, 200, 150, 0x3366CC)
    window = panel.window
    panel.close()  # closing its connection destroys the window
    set_active_window(window)
    yield
    set_active_window(main_windows()[0])


class CaptureFailureTest(DesktopTest):
    def tearDown(self):
        try:
            super().tearDown()
        finally:
            unmount(SAVE)

    def press_and_expect_message(self, program, expected):
        logged = program.output().count("pictaro: ")
        run("xdotool", "key", "Print")
        box = wait_for(message_boxes, what="the message about the failed capture")
        time.sleep(0.5)  # a second box would have shown by now
        self.assertEqual(len(message_boxes()), 1, "one failure, one message")
        lines = [line for line in program.output().splitlines() if line.startswith("pictaro: ")]
        self.assertEqual(len(lines), logged + 1, lines)
        self.assertEqual(lines[-1], "pictaro: " + expected)

        # A second Return to a box that is already going would reach the main window.
        retry(lambda: key_in(box[0], "Return"),
              lambda: not message_boxes(), "the message to be dismissed")

    def test_each_failure_shows_its_reason_once_and_the_next_press_captures(self):
        png = os.path.join(SAVE, "P-001.png")
        cases = [
            ("missing folder", missing_folder, {},
             f"The capture could not be saved as {png}: the folder does not exist."),
            ("read-only folder", read_only_folder, {},
             f"The capture could not be saved as {png}: the folder cannot be written to."),
            ("full disk", full_disk, {},
             f"The capture could not be saved as {png}: the disk is full."),
            ("vanished window", vanished_window, {"area": 2},
             "The window to capture no longer exists."),
        ]
        for what, condition, values, expected in cases:
            with self.subTest(what):
                unmount(SAVE)
                if os.path.isdir(SAVE):
                    subprocess.run(["rm", "-rf", SAVE], check=True)
                write_hive({"language": "en", "path": SAVE, "saveto": 0, **values})
                program, _ = self.start_shown()
                with condition():
                    self.press_and_expect_message(program, expected)
                    self.assertTrue(program.running())
                    self.assertEqual([f for f in entries(SAVE) if f != FILLER], [],
                                     "a failed capture left something behind")
                # The cause is gone: the very next press captures.
                run("xdotool", "key", "Print")
                wait_for(lambda: os.path.exists(png), what=f"P-001.png after the {what}")
                self.assertEqual(entries(SAVE), ["P-001.png"])
                self.assertEqual(message_boxes(), [])
                program.stop()
                self.programs.remove(program)
                wait_for(lambda: not main_windows(), what="the program to end")
                unmount(SAVE)


class PrinterFailureTest(DesktopTest):
    def test_no_printer_is_reported_and_printing_works_once_there_is_one(self):
        server = os.environ.get("CUPS_SERVER", "")
        if not server.startswith("/"):
            self.skipTest("no test print server")
        # The print server the program is told about is not there yet.
        link = os.path.join(HOME, "cups.sock")
        env = dict(os.environ, CUPS_SERVER=link)
        write_hive({"language": "en", "saveto": 7})
        program = self.start(env=env)
        wait_for(main_windows, what="the main window")
        CaptureFailureTest.press_and_expect_message(self, program, "No printer is installed.")
        self.assertTrue(program.running())

        # Blocks of a colour each at the screen's top-left, which the page shows.
        panels = [Panel(150 * column, 150 * row, 150, 150, block_colour(column, row))
                  for row in range(3) for column in range(4)]
        self.addCleanup(lambda: [panel.close() for panel in panels])
        os.symlink(server, link)
        out = os.environ.get("CUPS_PDF_OUT", "")
        before = os.listdir(out) if out and os.path.isdir(out) else []
        run("xdotool", "mousemove", "1200", "900")  # the pointer, drawn too, off the blocks
        run("xdotool", "key", "Print")
        if not out:
            return
        pages = printed_pages(printed_pdf(out, before))
        self.assertEqual(len(pages), 1, "one page")
        self.assertEqual(printed_blocks(*pages[0]), [])
        self.assertEqual(message_boxes(), [])
        self.assertTrue(program.running())


def block_colour(column, row):
    return (30 + 50 * column) << 16 | (40 + 70 * row) << 8 | (210 if (column + row) % 2 else 60)


def printed_blocks(width, height, pixels):
    """What differs between the blocks block_colour() paints at the screen's top-left,
    150 pixels each, and a page printed from a capture of that screen: [] when each block
    is there, in its place, in its colour (nearly: printing keeps no fine detail)."""
    at = lambda x, y: tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])
    near = lambda got, colour: all(abs(g - w) <= 8 for g, w in
                                   zip(got, (colour >> 16, colour >> 8 & 255, colour & 255)))
    # The picture starts at the first pixel that is not white paper; the run of the first
    # block's colour gives the size of a screen pixel on the page.
    origin = next(((x, y) for y in range(height) for x in range(width) if min(at(x, y)) < 240),
                  None)
    if origin is None:
        return ["the page is blank"]
    x0, y0 = origin
    first = at(x0 + 2, y0 + 2)
    first = first[0] << 16 | first[1] << 8 | first[2]
    run_length = 2
    while x0 + run_length < width and near(at(x0 + run_length, y0 + 2), first):
        run_length += 1
    scale = run_length / 150
    wrong = []
    for row in range(3):
        for column in range(4):
            x = x0 + int((column + 0.5) * 150 * scale)
            y = y0 + int((row + 0.5) * 150 * scale)
            if not (x < width and y < height and near(at(x, y), block_colour(column, row))):
                wrong.append(f"block {column},{row} is {at(x, y) if x < width and y < height else 'off'} "
                             f"at {x},{y} of the page ({scale:.2f} page pixels a screen pixel)")
    return wrong
