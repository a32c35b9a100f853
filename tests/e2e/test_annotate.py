"""Select and annotate on the real program: the hotkey and the capture command freeze the
screen, the user drags a selection (or clicks a window), marks it up and ends with Enter,
Ctrl+C or Esc; the file holds the screen exactly where nothing was drawn."""
import os
import re
import subprocess
import tempfile
import time

from pictaro import (BIN, DESKTOP, DesktopTest, Panel, active_window, desktop_files, drag, geometry,
                     held_drag, key_in, keys, keys_for, message_boxes, printed_pages, printed_pdf,
                     rgb, run, screen_now, screen_rgb, show_swirl, tray_icons, visible_windows,
                     wait_for, windows_with_role, write_hive)

RED = bytes((255, 0, 0))


def click(x, y):
    run("xdotool", "mousemove", str(x), str(y), "click", "1")
    time.sleep(0.2)


def pixels(path, box):
    """{(x, y): (r, g, b)} of box=(x, y, w, h) of an image file."""
    data = rgb(path, box)
    x0, y0, w, h = box
    return {(x0 + i % w, y0 + i // w): tuple(data[3 * i:3 * i + 3]) for i in range(w * h)}


def overlay_shown():
    shown = wait_for(lambda: windows_with_role("TFrmAnnotate"), what="the overlay")
    # Mapped is not yet painted and taking the pointer: a drag at once can go to the
    # window under it.
    time.sleep(0.3)
    return shown


def overlay_gone():
    wait_for(lambda: not windows_with_role("TFrmAnnotate"), what="the overlay to close")


def show_text(test, text, x, y):
    """Shows text in black on white at about (x, y) for the rest of test; returns its box
    (x, y, w, h) on the screen."""
    image = os.path.join(tempfile.mkdtemp(), "text.png")
    run("convert", "-size", "640x90", "xc:white", "-fill", "black", "-pointsize", "40",
        "-annotate", "+12+60", text, image)
    viewer = subprocess.Popen(["display", "-geometry", f"+{x}+{y}", image])
    test.addCleanup(lambda: (viewer.kill(), viewer.wait()))
    want = rgb(image)

    def shown():
        for window in run("xdotool", "search", "--onlyvisible", "--name",
                          re.escape(os.path.basename(image))).stdout.split():
            place = geometry(int(window))
            if place[2:] == (640, 90) and screen_rgb(*place) == want:
                return place
        return None
    return wait_for(shown, timeout=30, what="the text on the screen")


def settled(box):
    """The screen's pixels in box once two looks in a row agree."""
    last = []

    def still():
        now = screen_rgb(*box)
        same = last == [now]
        last[:] = [now]
        return same and now
    return wait_for(still, timeout=20, interval=0.2, what="the screen to settle")


class AnnotateTest(DesktopTest):
    def setUp(self):
        super().setUp()
        # The chosen area is the overlay's; the pointer is not drawn in.
        write_hive({"mouse": 0, "area": 6})
        run("xdotool", "mousemove", "5", "5")

    def started(self):
        program = self.start("/start")
        wait_for(tray_icons, what="the tray icon")
        return program

    def overlay(self):
        return overlay_shown()

    def overlay_gone(self):
        overlay_gone()

    def test_marks_drawn_over_a_dragged_selection_are_where_drawn_and_nothing_else_changes(self):
        show_swirl(self, "900x700", "red-blue", 200, 400, 150)
        self.started()
        screen = screen_now()
        keys("Print")
        self.overlay()
        drag(600, 300, 1100, 700)
        # A rectangle, an arrow, a text in each script, a step and a pixelated block.
        keys("r")
        drag(650, 330, 800, 430)
        keys("a")
        drag(850, 330, 1000, 430)
        keys("t")
        lines = ("Hello", "안녕하세요", "こんにちは", "Привет")
        keys_for(self, "".join(lines))
        for i, line in enumerate(lines):
            click(640, 460 + 40 * i)
            run("xdotool", "type", "--delay", "250", line)
            keys("Return")
        keys("n")
        click(1050, 480)
        keys("x")
        drag(850, 560, 1050, 660)
        time.sleep(0.3)
        keys("Return")
        self.overlay_gone()
        shot = os.path.join(DESKTOP, wait_for(desktop_files, what="the capture")[0])
        self.assertEqual(run("identify", "-format", "%w %h", shot).stdout, "500 400")

        # Each mark's area, with room for its width and antialiasing, in screen pixels.
        marks = [(640, 320, 170, 120), (840, 320, 175, 125), (630, 450, 420, 180),
                 (1020, 450, 60, 60), (850, 560, 200, 100)]
        inside = lambda x, y: any(mx <= x < mx + mw and my <= y < my + mh
                                  for mx, my, mw, mh in marks)
        got = pixels(shot, (0, 0, 500, 400))
        want = pixels(screen, (600, 300, 500, 400))
        differ = [(x, y) for (x, y), c in got.items()
                  if not inside(x + 600, y + 300) and c != want[(x + 600, y + 300)]]
        self.assertEqual(differ[:5], [], "unmarked pixels differ from the screen")

        # The rectangle's left edge and the arrow's shaft are red where they were drawn.
        self.assertEqual(got[(650 - 600, 380 - 300)], (255, 0, 0))
        self.assertEqual(got[(925 - 600, 380 - 300)], (255, 0, 0))
        # Every text line left red ink as wide as its letters.
        for i, line in enumerate(lines):
            ink = [x for (x, y), c in got.items()
                   if 460 + 40 * i - 300 <= y < 490 + 40 * i - 300 and 30 <= x < 420
                   and c[0] > 200 and c[1] < 60 and c[2] < 60]
            self.assertGreater(max(ink, default=0) - min(ink, default=0), 8 * len(line),
                               f'"{line}" is not all there')
        # The step's disc is red, its figure white.
        self.assertEqual(got[(1050 - 600 - 12, 480 - 300)], (255, 0, 0))
        # The pixelated area: one colour a block (48 pixels or a little more here) where the
        # swirl had many.
        block = {c for (x, y), c in got.items() if 250 <= x < 450 and 260 <= y < 360}
        under = {want[(x + 600, y + 300)] for x in range(250, 450) for y in range(260, 360)}
        self.assertLessEqual(len(block), 15)
        self.assertGreater(len(under), 40)

    def test_enter_while_the_button_is_still_held_writes_the_mark_as_the_screen_shows_it(self):
        x, y, w, h = show_text(self, "SECRET 1234-5678", 300, 300)
        self.started()
        keys("Print")
        self.overlay()
        drag(x - 50, y - 50, x + w + 60, y + h + 110)
        keys("x")
        readable = screen_rgb(x, y, w, h)
        held_drag(x, y + 5, x + w, y + h - 5)
        # The overlay shows the line pixelated while the button is down.
        shown = settled((x, y, w, h))
        self.assertTrue(shown != readable, "the overlay does not show the blocks")
        keys("Return")
        self.overlay_gone()
        run("xdotool", "mouseup", "1")
        shot = os.path.join(DESKTOP, wait_for(desktop_files, what="the capture")[0])
        written = rgb(shot, (50, 50, w, h))
        self.assertTrue(written != readable, "the file shows the secret readable")
        self.assertTrue(written == shown, "the file differs from what the overlay showed")

    def test_blocks_over_a_black_box_show_the_box_not_what_it_covers(self):
        show_swirl(self, "700x500", "red-yellow", 300, 300, 200)
        self.started()
        keys("Print")
        self.overlay()
        drag(350, 250, 950, 650)
        keys("b")
        drag(400, 300, 496, 396)
        # Blocks of 48 pixels from the box's corner, four of them over the box.
        keys("x")
        drag(400, 300, 592, 396)
        keys("Return")
        self.overlay_gone()
        shot = os.path.join(DESKTOP, wait_for(desktop_files, what="the capture")[0])
        box = pixels(shot, (400 - 350, 300 - 250, 96, 96))
        self.assertEqual(set(box.values()), {(0, 0, 0)}, "the blocks show what the box covered")
        beside = pixels(shot, (496 - 350, 300 - 250, 96, 96))
        self.assertGreater(len(set(beside.values())), 1, "the blocks beside the box are not there")

    def test_text_shows_a_caret_that_the_file_does_not_hold_and_escape_drops_it(self):
        self.started()
        panel = Panel(200, 200, 600, 300, 0xFFFFFF)
        self.addCleanup(panel.close)
        keys("Print")
        self.overlay()
        drag(200, 200, 800, 500)
        # Inside the selection, clear of its handles.
        x, y, w, h = 250, 260, 400, 100
        before = settled((x, y, w, h))
        keys("t")
        click(300, 300)
        run("xdotool", "type", "--delay", "120", "dropped")
        self.assertTrue(settled((x, y, w, h)) != before, "the text does not show")
        # Esc drops the text being typed; the overlay stays.
        keys("Escape")
        self.assertTrue(settled((x, y, w, h)) == before, "Esc left the text")
        self.assertTrue(windows_with_role("TFrmAnnotate"), "the first Esc closed the overlay")
        click(300, 300)
        run("xdotool", "type", "--delay", "120", "Kept")
        typing = settled((x, y, w, h))
        keys("Return", "Return")
        self.overlay_gone()
        shot = os.path.join(DESKTOP, wait_for(desktop_files, what="the capture")[0])
        written = rgb(shot, (x - 200, y - 200, w, h))
        self.assertEqual(len(written), len(typing))
        # Only the caret differs: a thin upright bar of the text's red after the letters.
        differ = [(i // 3 % w, i // 3 // w) for i in range(0, len(written), 3)
                  if written[i:i + 3] != typing[i:i + 3]]
        self.assertTrue(differ, "no caret showed while typing")
        columns = {c for c, _ in differ}
        rows = {r for _, r in differ}
        self.assertLessEqual(max(columns) - min(columns), 3, "the caret is not a thin bar")
        self.assertGreater(max(rows) - min(rows), 15, "the caret is not as tall as the text")
        self.assertGreater(min(columns), 300 - x + 30, "the caret is not after the letters")
        self.assertTrue(all(typing[3 * (r * w + c):3 * (r * w + c) + 3] == RED
                            for c, r in differ), "the caret is not in the text's colour")

    def test_at_scale_two_the_file_is_the_dragged_screen_pixels_exactly(self):
        show_swirl(self, "700x500", "green-blue", 200, 500, 250)
        self.start("/start", env=dict(os.environ, QT_SCALE_FACTOR="2"))
        wait_for(tray_icons, what="the tray icon")
        screen = screen_now()
        keys("Print")
        self.overlay()
        # Physical pixels, as xdotool moves the pointer.
        drag(601, 303, 1101, 603)
        keys("Return")
        self.overlay_gone()
        shot = os.path.join(DESKTOP, wait_for(desktop_files, what="the capture")[0])
        self.assertEqual(run("identify", "-format", "%w %h", shot).stdout, "500 300")
        self.assertEqual(rgb(shot), rgb(screen, (601, 303, 500, 300)),
                         "the file differs from the screen it was dragged over")

    def test_a_click_takes_the_window_under_the_pointer_through_the_capture_command(self):
        self.started()
        panel = Panel(300, 200, 400, 300, 0x3366CC)
        self.addCleanup(panel.close)
        time.sleep(0.3)
        command = subprocess.Popen([BIN, "--capture", "--area", "select"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        self.overlay()
        click(500, 350)
        # One Enter finishes: a user whose first press is ignored has lost a key.
        keys("Return")
        wait_for(lambda: not windows_with_role("TFrmAnnotate"), timeout=5,
                 what="the overlay to finish on the first Enter")
        out, err = command.communicate(timeout=30)
        self.assertEqual(command.returncode, 0, err)
        shot = out.strip()
        self.assertEqual(run("identify", "-format", "%w %h", shot).stdout, "400 300")
        self.assertEqual(set(pixels(shot, (0, 0, 400, 300)).values()), {(0x33, 0x66, 0xCC)})

    def test_escape_writes_nothing_and_the_next_press_works(self):
        self.started()
        keys("Print")
        self.overlay()
        drag(100, 100, 400, 300)
        keys("r")
        drag(150, 150, 300, 250)
        keys("Escape")
        self.overlay_gone()
        time.sleep(0.5)
        self.assertEqual(desktop_files(), [])
        # The next press shows the overlay again, and Ctrl+C puts the selection on the
        # clipboard without a file.
        keys("Print")
        self.overlay()
        drag(100, 100, 400, 300)
        keys("ctrl+c")
        self.overlay_gone()
        def clipboard_png():
            out = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"],
                                 capture_output=True, timeout=10)
            return out.stdout if out.returncode == 0 and out.stdout else None
        image = os.path.join(tempfile.mkdtemp(), "copied.png")
        with open(image, "wb") as f:
            f.write(wait_for(clipboard_png, what="the clipboard's image"))
        self.assertEqual(run("identify", "-format", "%w %h", image).stdout, "300 200")
        self.assertEqual(desktop_files(), [])

    def test_undo_and_redo_restore_each_state(self):
        show_swirl(self, "600x500", "green-yellow", 200, 100, 100)
        self.started()
        screen = screen_now()
        keys("Print")
        self.overlay()
        drag(150, 150, 550, 450)
        keys("r")
        drag(200, 200, 300, 300)   # A
        drag(350, 200, 450, 300)   # B
        keys("ctrl+z", "ctrl+z")   # neither
        keys("ctrl+y")             # A again
        keys("Return")
        self.overlay_gone()
        shot = os.path.join(DESKTOP, wait_for(desktop_files, what="the capture")[0])
        got = pixels(shot, (0, 0, 400, 300))
        want = pixels(screen, (150, 150, 400, 300))
        self.assertEqual(got[(200 - 150, 250 - 150)], (255, 0, 0), "A is not back")
        b = [(x, y) for x in range(340, 461) for y in range(190, 311)]
        self.assertEqual([p for p in b if got[(p[0] - 150, p[1] - 150)] != want[p]][:3], [],
                         "B stayed after its undo")


class AnnotateTargetTest(DesktopTest):
    """The overlay's selection through the other ways out: the printer and the image store
    chosen in the main window, and a file the user names with Ctrl+S."""

    def press_and_select(self, box):
        """Presses the hotkey once the program runs and drags box=(x, y, w, h) in the
        overlay."""
        wait_for(tray_icons, what="the tray icon")
        keys("Print")
        overlay_shown()
        x, y, w, h = box
        drag(x, y, x + w, y + h)

    def test_the_printer_prints_the_selection(self):
        from test_failures import block_colour, printed_blocks
        out = os.environ.get("CUPS_PDF_OUT", "")
        if not os.environ.get("CUPS_SERVER", "").startswith("/") or not out:
            self.skipTest("no test print server")
        write_hive({"mouse": 0, "area": 6, "saveto": 7})
        # Blocks of a colour each, 150 pixels square, which the page must show in their
        # places; the selection is exactly their area.
        panels = [Panel(300 + 150 * column, 200 + 150 * row, 150, 150, block_colour(column, row))
                  for row in range(3) for column in range(4)]
        self.addCleanup(lambda: [panel.close() for panel in panels])
        before = os.listdir(out) if os.path.isdir(out) else []
        self.start("/start")
        self.press_and_select((300, 200, 600, 450))
        keys("Return")
        pages = printed_pages(printed_pdf(out, before))
        self.assertEqual(len(pages), 1, "one page")
        self.assertEqual(printed_blocks(*pages[0]), [])
        self.assertEqual(desktop_files(), [])

    def test_an_upload_sends_the_selection_and_opens_its_link(self):
        from netserve import LinkOpener, LoopbackServer, http_answer
        server = LoopbackServer(lambda exchange: http_answer(
            200, '{"status":"success","url":"http:\\/\\/127.0.0.1\\/i\\/S-1.png","id":9}'))
        self.addCleanup(server.stop)
        opener = LinkOpener()
        write_hive({"mouse": 0, "area": 6, "saveto": 6})
        show_swirl(self, "600x400", "red-green", 200, 500, 300)
        self.start("/start", env=opener.env(PICTARO_STORE_HOST=f"127.0.0.1:{server.port}"))
        wait_for(tray_icons, what="the tray icon")
        screen = screen_now()
        self.press_and_select((550, 350, 400, 250))
        keys("Return")
        wait_for(opener.opened, what="the link to be opened")
        self.assertEqual(opener.settle(), ["http://127.0.0.1/i/S-1.png"])
        self.assertEqual(len(server.requests()), 1)
        body = server.requests()[0].body
        png = os.path.join(tempfile.mkdtemp(), "uploaded.png")
        with open(png, "wb") as f:
            f.write(body[body.index(b"\x89PNG\r\n\x1a\n"):body.rindex(b"\r\n--")])
        self.assertEqual(rgb(png), rgb(screen, (550, 350, 400, 250)),
                         "the upload is not the selection")
        self.assertEqual(desktop_files(), [])

    def test_ctrl_s_writes_the_named_file_in_the_format_its_name_gives(self):
        write_hive({"mouse": 0, "area": 6, "language": "en"})
        show_swirl(self, "600x400", "blue-yellow", 200, 400, 250)
        self.start("/start")
        wait_for(tray_icons, what="the tray icon")
        screen = screen_now()
        self.press_and_select((450, 300, 320, 200))
        keys("ctrl+s")
        # The overlay steps aside for the dialog, which takes the keys.
        dialog = wait_for(lambda: visible_windows("Save as"), what="the file name dialog")[0]
        wait_for(lambda: active_window() == dialog, what="the dialog's focus")
        overlay_gone()
        named = os.path.join(tempfile.mkdtemp(), "chosen name.bmp")
        run("xdotool", "type", "--delay", "40", named)
        keys("Return")
        wait_for(lambda: os.path.exists(named), what="the named file")
        with open(named, "rb") as f:
            self.assertEqual(f.read(2), b"BM", "not written as the BMP its name asks for")
        self.assertEqual(rgb(named), rgb(screen, (450, 300, 320, 200)),
                         "the named file is not the selection")
        self.assertEqual(desktop_files(), [])

    def test_ctrl_s_refuses_a_type_it_does_not_write_and_asks_again(self):
        write_hive({"mouse": 0, "area": 6, "language": "en"})
        program = self.start("/start")
        self.press_and_select((450, 300, 320, 200))
        keys("ctrl+s")
        dialog = wait_for(lambda: visible_windows("Save as"), what="the file name dialog")[0]
        wait_for(lambda: active_window() == dialog, what="the dialog's focus")
        folder = tempfile.mkdtemp()
        refused = os.path.join(folder, "chosen.tiff")
        run("xdotool", "type", "--delay", "40", refused)
        keys("Return")
        box = wait_for(message_boxes, what="the message about the type")
        self.assertIn("pictaro: chosen.tiff: Pictaro writes PNG, JPEG, GIF and BMP images only. "
                      "End the file name in .png, .jpg, .jpeg, .gif or .bmp.",
                      program.output().splitlines())
        key_in(box[0], "Return")
        # The dialog asks again, and a name of a type Pictaro writes is taken.
        dialog = wait_for(lambda: visible_windows("Save as"), what="the dialog again")[0]
        wait_for(lambda: active_window() == dialog, what="the dialog's focus again")
        named = os.path.join(folder, "chosen.jpeg")
        keys("ctrl+a")
        run("xdotool", "type", "--delay", "40", named)
        keys("Return")
        wait_for(lambda: os.path.exists(named), what="the named file")
        with open(named, "rb") as f:
            self.assertEqual(f.read(3), b"\xff\xd8\xff", "not written as a JPEG")
        self.assertEqual(sorted(os.listdir(folder)), ["chosen.jpeg"])
        self.assertEqual(desktop_files(), [])


if __name__ == "__main__":
    import unittest
    unittest.main()
