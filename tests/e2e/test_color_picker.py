"""The colour picker on the real program: the colour under the pointer, picked with the
capture hotkey, lands on the clipboard as text."""
import re
import subprocess
import time

from pictaro import DesktopTest, Panel, geometry, retry, run, wait_for


def clipboard_text():
    return run("xclip", "-o", "-selection", "clipboard").stdout


def set_clipboard_text(text):
    # xclip stays behind to serve the text until another program takes the clipboard.
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text, text=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)


def screen_pixel(x, y):
    out = run("import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-").stdout
    return re.search(r"#([0-9A-F]{6})", out).group(1)


class ColorPickerTest(DesktopTest):
    def test_print_picks_the_colour_under_the_pointer_and_the_list_copies_and_deletes_it(self):
        _, window = self.start_shown()
        left, top = geometry(window)[:2]
        square = Panel(1200, 500, 200, 200, 0xFF8000)
        self.addCleanup(square.close)
        # The card's live swatch (15 x 15 at 8, 60 in the window) turns orange once the
        # colour picker is chosen and the pointer rests on the square.
        live_swatch = (left + 15, top + 67)
        # The colour picker is the capture area before the last (select and annotate);
        # it is never stored, so the user picks it in the window each time.
        def choose_picker():
            run("xdotool", "key", "Escape")
            run("xdotool", "mousemove", "--window", str(window), "81", "40", "click", "1")
            time.sleep(0.5)
            run("xdotool", "key", "End", "Up", "Return")
            run("xdotool", "mousemove", "1300", "600")
        retry(choose_picker, lambda: screen_pixel(*live_swatch) == "FF8000",
              "the live swatch to show the square's colour")
        run("xdotool", "key", "Print")
        wait_for(lambda: clipboard_text() == "FF8000", what="FF8000 on the clipboard")

        # The list's first entry, and inside it the swatch (the list starts at 8, 81 in the
        # window; a frame of up to two pixels lies around its entries).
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
