"""After each press of the hotkey the desktop's notification service names where the
capture went, and a click on it shows the file. The module runs on a session bus of its
own, with stand-ins for the notification service and the file manager."""
import os
import shutil
import tempfile
import time

from desktopbus import FakeDesktop, SessionBus
from netserve import LinkOpener
from pictaro import (HOME, DesktopTest, balloons, geometry, main_windows, message_boxes, retry,
                     run, settings, wait_for, write_hive)

DESKTOP = os.path.join(HOME, "Desktop")
bus = None


def setUpModule():
    global bus
    bus = SessionBus()
    # Every program this module starts finds the bus; the modules of other tests keep none.
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.address


def tearDownModule():
    bus.stop()


def press_print(name):
    run("xdotool", "key", "Print")
    path = os.path.join(DESKTOP, name)
    wait_for(lambda: os.path.exists(path), what=name)
    return path


class NotificationTest(DesktopTest):
    def desktop(self, **kw):
        fake = FakeDesktop(bus, **kw)
        self.addCleanup(fake.stop)
        return fake

    def notes(self, fake, count):
        """The first count notifications, once there are that many."""
        return wait_for(lambda: fake.calls("Notify")[count - 1:] and fake.calls("Notify"),
                        what=f"notification {count}")

    def test_a_capture_is_named_and_a_click_shows_the_file_in_the_file_manager(self):
        fake = self.desktop(notifications="accept", file_manager=True)
        write_hive({"language": "en"})
        program, _ = self.start_shown()
        first = press_print("P-001.png")
        note = self.notes(fake, 1)[0]
        self.assertEqual((note["app"], note["summary"], note["body"]),
                         ("Pictaro", "Saved P-001.png", DESKTOP))
        self.assertEqual(note["actions"][0], "default")
        self.assertEqual(note["hints"]["image-path"], "file://" + first)
        self.assertEqual(note["replaces"], 0)

        # A click on a notification of another program is not ours to answer.
        fake.click(note["id"] + 100)
        fake.click(note["id"])
        wait_for(lambda: fake.calls("ShowItems"), what="the file manager to be asked")

        # The next capture gets a notification of its own, and its click its own file.
        second = press_print("P-002.png")
        note = self.notes(fake, 2)[1]
        self.assertEqual(note["summary"], "Saved P-002.png")
        fake.click(note["id"])
        wait_for(lambda: len(fake.calls("ShowItems")) >= 2, what="the second file to be shown")
        time.sleep(0.5)
        self.assertEqual([c["uris"] for c in fake.calls("ShowItems")],
                         [["file://" + first], ["file://" + second]])
        self.assertEqual(message_boxes(), [])
        self.assertTrue(program.running())

    def test_a_second_capture_replaces_the_notification_still_shown(self):
        fake = self.desktop(notifications="accept", file_manager=True)
        write_hive({"language": "en"})
        self.start_shown()
        press_print("P-001.png")
        first = self.notes(fake, 1)[0]
        second_file = press_print("P-002.png")
        second = self.notes(fake, 2)[1]
        self.assertEqual((second["replaces"], second["id"]), (first["id"], first["id"]))
        # The click on the one notification shows the newer file.
        fake.click(second["id"])
        shown = wait_for(lambda: fake.calls("ShowItems"), what="the file manager to be asked")
        self.assertEqual(shown[0]["uris"], ["file://" + second_file])

    def test_a_recording_tells_its_start_and_its_film(self):
        fake = self.desktop(notifications="accept")
        write_hive({"language": "en", "saveto": 4, "area": 0})
        self.start_shown()
        run("xdotool", "key", "Print")
        start = self.notes(fake, 1)[0]
        self.assertEqual((start["summary"], start["body"]),
                         ("Recording started", "Press PrintScreen again to finish P-001.mp4."))
        self.assertEqual(start["actions"], [])
        time.sleep(2)
        run("xdotool", "key", "Print")
        # Told once ffmpeg has finished the film, not at the press.
        film = wait_for(lambda: fake.calls("Notify")[1:], what="the film's notification",
                        timeout=20)[0]
        self.assertEqual((film["summary"], film["body"]), ("Saved P-001.mp4", DESKTOP))
        self.assertGreater(os.path.getsize(os.path.join(DESKTOP, "P-001.mp4")), 0)
        self.assertNotIn("image-path", film["hints"])

    def test_a_failure_is_told_once_by_its_message_box_or_else_by_a_notification(self):
        fake = self.desktop(notifications="accept")
        tools = tempfile.mkdtemp(prefix="pictaro-tools-", dir=HOME)
        self.addCleanup(shutil.rmtree, tools, True)
        with open(os.path.join(tools, "ffmpeg"), "w") as f:
            f.write('#!/bin/sh\necho "Unrecognized option" >&2\nexit 1\n')
        os.chmod(os.path.join(tools, "ffmpeg"), 0o755)
        env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"])
        cases = (
            # The program's message box says why; a notification would say it twice.
            ("a missing save folder", {"path": os.path.join(HOME, "no-such-folder")}, True),
            # Nothing else tells of a film that ffmpeg never made.
            ("a film never made", {"saveto": 4, "area": 0}, False),
        )
        for what, values, boxed in cases:
            with self.subTest(what):
                write_hive(dict(values, language="en"))
                program = self.start(env=env)
                wait_for(main_windows, what="the main window")
                before = len(fake.calls("Notify"))
                run("xdotool", "key", "Print")
                if boxed:
                    wait_for(message_boxes, what="the reason in a message box")
                    time.sleep(1)
                    self.assertEqual(fake.calls("Notify")[before:], [])
                else:
                    # Once ffmpeg has ended, after the start was told.
                    notes = wait_for(lambda: fake.calls("Notify")[before + 1:] and
                                     fake.calls("Notify")[before:],
                                     what="the reason in a notification")
                    self.assertEqual([n["summary"] for n in notes],
                                     ["Recording started", "Capture failed"])
                    note = notes[1]
                    self.assertRegex(note["body"], r"^The recording ended, but no file .*"
                                                   r"P-001\.mp4 was made\.$")
                    time.sleep(0.5)
                    self.assertEqual(message_boxes(), [])
                self.assertTrue(program.running())
                self.programs.remove(program)
                program.stop()
                wait_for(lambda: not main_windows() and not message_boxes(),
                         what="the program to end")

    def test_without_a_notification_service_a_balloon_tells_and_its_click_opens_the_folder(self):
        opener = LinkOpener()
        self.addCleanup(shutil.rmtree, opener.dir, True)
        # No service on the bus at all, and one that refuses every notification.
        for what, service in (("no service", None), ("a refusing service", "refuse")):
            with self.subTest(what):
                fake = FakeDesktop(bus, notifications=service)
                program = self.start(env=opener.env())
                try:
                    wait_for(main_windows, what="the main window")
                    before = len(opener.opened())
                    press_print("P-001.png")
                    balloon = wait_for(balloons, what="the balloon by the tray icon")[0]
                    if service:
                        self.assertEqual(len(fake.calls("Notify")), 1)
                    self.assertEqual(message_boxes(), [])
                    self.assertTrue(program.running())
                    # Without a file manager on the bus, the click opens the folder.
                    x, y, width, height = geometry(balloon)
                    run("xdotool", "mousemove", str(x + width // 2), str(y + height // 2),
                        "click", "1")
                    wait_for(lambda: len(opener.opened()) > before, what="the folder to open")
                    self.assertEqual(opener.settle()[before:], ["file://" + DESKTOP])
                finally:
                    fake.stop()
                    self.programs.remove(program)
                    program.stop()
                    os.remove(os.path.join(DESKTOP, "P-001.png"))
                    wait_for(lambda: not main_windows(), what="the program to end")

    def test_the_menu_item_turns_notifications_off_for_good_and_only_that_is_stored(self):
        fake = self.desktop(notifications="accept")
        program, window = self.start_shown()
        press_print("P-001.png")
        self.notes(fake, 1)
        # A first start, its capture and the notification store nothing but the save target.
        self.assertEqual(settings(), {"saveto": 0})

        def turn_off():
            run("xdotool", "key", "Escape", "Escape")
            # A right click on the window's empty lower part opens the main menu; the item
            # is the last before the separator and Quit.
            run("xdotool", "mousemove", "--window", str(window), "100", "170", "click", "3")
            time.sleep(0.3)
            run("xdotool", "key", "--delay", "60", "Up", "Up", "Return")
        retry(turn_off, lambda: settings().get("notify") == 0, '"notify" = 0')

        press_print("P-002.png")
        time.sleep(1)
        self.assertEqual(len(fake.calls("Notify")), 1)

        # The next start reads it back.
        program.stop()
        self.programs.remove(program)
        wait_for(lambda: not main_windows(), what="the program to end")
        self.start_shown()
        press_print("P-003.png")
        time.sleep(1)
        self.assertEqual(len(fake.calls("Notify")), 1)
        self.assertEqual(settings(), {"saveto": 0, "notify": 0})
