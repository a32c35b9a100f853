"""The colour picker on the real program: the colour under the pointer, picked with the
capture hotkey, lands on the clipboard as text."""
import ctypes
import ctypes.util
import re
import subprocess
import time

from pictaro import DesktopTest, run, wait_for


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("cursor", ctypes.c_ulong)]


class SolidWindow:
    """A square of one colour that another X client shows above everything; the server
    paints it, so it needs no event loop."""

    CW_BACK_PIXEL = 1 << 1
    CW_OVERRIDE_REDIRECT = 1 << 9

    def __init__(self, x, y, size, rgb):
        x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateWindow.restype = ctypes.c_ulong
        x11.XCreateWindow.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
            ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p,
            ctypes.c_ulong, ctypes.POINTER(XSetWindowAttributes)]
        x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        attributes = XSetWindowAttributes(background_pixel=rgb, override_redirect=1)
        # Depth and visual copied from the root (CopyFromParent): a TrueColor pixel value
        # is the colour itself.
        window = x11.XCreateWindow(self.display, x11.XDefaultRootWindow(self.display), x, y,
                                   size, size, 0, 0, 0, None,
                                   self.CW_BACK_PIXEL | self.CW_OVERRIDE_REDIRECT,
                                   ctypes.byref(attributes))
        x11.XMapRaised(self.display, window)
        x11.XSync(self.display, 0)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def clipboard_text():
    return run("xclip", "-o", "-selection", "clipboard").stdout


def set_clipboard_text(text):
    # xclip stays behind to serve the text until another program takes the clipboard.
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text, text=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)


def client_origin(window):
    info = run("xwininfo", "-id", str(window)).stdout
    x = re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1)
    y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1)
    return int(x), int(y)


def screen_pixel(x, y):
    out = run("import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-").stdout
    return re.search(r"#([0-9A-F]{6})", out).group(1)


class ColorPickerTest(DesktopTest):
    def test_print_picks_the_colour_under_the_pointer_and_the_list_copies_and_deletes_it(self):
        _, window = self.start_shown()
        # The colour picker is the last capture area; it is never stored, so the user
        # picks it in the window each time.
        run("xdotool", "mousemove", "--window", str(window), "81", "40", "click", "1")
        time.sleep(0.5)
        run("xdotool", "key", "End", "Return")
        time.sleep(0.3)
        square = SolidWindow(1200, 500, 200, 0xFF8000)
        self.addCleanup(square.close)
        run("xdotool", "mousemove", "1300", "600")
        time.sleep(0.5)  # a few of the card's ticks
        run("xdotool", "key", "Print")
        wait_for(lambda: clipboard_text() == "FF8000", what="FF8000 on the clipboard")

        # The list's first entry, and inside it the swatch (the list starts at 8, 81 in the
        # window; a frame of up to two pixels lies around its entries).
        left, top = client_origin(window)
        entry = (left + 60, top + 88)
        swatch = (left + 17, top + 89)
        wait_for(lambda: screen_pixel(*swatch) == "FF8000", what="an orange swatch in the list")

        def menu_item(downs):
            run("xdotool", "mousemove", str(entry[0]), str(entry[1]), "click", "1")
            run("xdotool", "click", "3")
            time.sleep(0.5)
            run("xdotool", "key", *["Down"] * downs, "Return")

        set_clipboard_text("other")
        wait_for(lambda: clipboard_text() == "other", what="another text on the clipboard")
        menu_item(1)  # copy
        wait_for(lambda: clipboard_text() == "FF8000", what="the entry copied again")
        menu_item(2)  # delete
        wait_for(lambda: screen_pixel(*swatch) == "FFFFFF", what="the entry deleted")
