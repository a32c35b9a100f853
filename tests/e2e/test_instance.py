"""One running instance per session: starts, requests from later starts, ends."""
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from pictaro import (BIN, HIVE, HOME, KEY, DesktopTest, active_window, close_window, main_windows,
                     message_boxes, read_hive, retry, run, settings, tray_icons, wait_for,
                     write_hive)

# The places the program looks for its instance, by the user's id; tests/isolated puts
# them under a root of the test's own (PICTARO_TEST_ROOT), where the runtime folder is the
# test's XDG_RUNTIME_DIR.
ROOT = os.environ.get("PICTARO_TEST_ROOT", "/nonexistent")
USER_RUNTIME = os.path.join(ROOT, "run", "user", str(os.getuid()))
RUNTIME = os.path.join(USER_RUNTIME, "pictaro")
FALLBACK = os.path.join(ROOT, "tmp", f"pictaro-{os.getuid()}")
CACHE = ROOT + os.path.join(pwd.getpwuid(os.getuid()).pw_dir, ".cache", "pictaro", "run")
SOCKET = "TFrmPictaro.sock"
NOBODY = 65534


class FirstStartTest(DesktopTest):
    def test_first_start_shows_window_and_tray_icon_and_writes_only_saveto(self):
        program, window = self.start_shown()
        wait_for(tray_icons, what="the tray icon")
        print(f"\nstart-up to tray icon: {time.monotonic() - program.started:.3f} s",
              file=sys.stderr)
        self.assertEqual(settings(), {"saveto": 0})
        self.assertEqual(list(read_hive()), ["Software", r"Software\Varnhold", KEY])

    def test_start_switch_starts_in_the_tray_only(self):
        self.start("/start")
        wait_for(tray_icons, what="the tray icon")
        time.sleep(0.3)
        self.assertEqual(main_windows(), [])

    def test_tray_icon_click_shows_the_window(self):
        self.start("/start")
        wait_for(tray_icons, what="the tray icon")
        # The panel may still be placing a new icon when it first shows: like a user whose
        # click landed beside it, the test clicks again where the icon now is.
        def click_icon():
            _, x, y = tray_icons()[0]
            run("xdotool", "mousemove", str(x), str(y), "click", "1")
        retry(click_icon, main_windows, "the main window after a click on the icon")

    def test_inst_registers_the_autostart_entry_before_settings_load(self):
        self.start_shown("/inst")
        entry = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "Pictaro.desktop")
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(f'Exec="{os.path.realpath(BIN)}" /start', text)


class WaylandSessionTest(DesktopTest):
    def test_a_wayland_session_without_a_compositor_runs_on_x11_and_forcing_is_checked(self):
        # A session that says Wayland but whose compositor is gone (a stale variable
        # in a terminal): the program runs on X11 as it can, with nothing to say.
        env = dict(os.environ, WAYLAND_DISPLAY="wayland-0", XDG_SESSION_TYPE="wayland",
                   QT_QPA_PLATFORM="wayland")
        program = self.start(env=env)
        wait_for(main_windows, what="the main window on X11")
        time.sleep(0.5)
        self.assertEqual(message_boxes(), [], program.output())
        program.stop()
        wait_for(lambda: not main_windows(), what="the window to go")

        for value, message in (("wayland", 'cannot open the Wayland display "wayland-0"'),
                               ("mir", 'PICTARO_PLATFORM must be "x11" or "wayland"')):
            with self.subTest(value):
                refused = run(BIN, env=dict(env, PICTARO_PLATFORM=value))
                self.assertEqual(refused.returncode, 1)
                self.assertIn(message, refused.stderr)


class LaterStartTest(DesktopTest):
    def test_close_box_hides_and_a_later_start_brings_the_window_forward(self):
        program, window = self.start_shown()
        close_window(window)
        wait_for(lambda: not main_windows(), what="the window to hide")
        self.assertTrue(program.running(), "the close box ended the program")

        later = run(BIN)
        self.assertEqual(later.returncode, 0)
        wait_for(lambda: main_windows() == [window], what="the same window to come back")
        wait_for(lambda: active_window() == window, what="the window to be active")
        self.assertTrue(program.running())

    def test_later_start_switch_leaves_the_instance_alone(self):
        self.start("/start")
        wait_for(tray_icons, what="the tray icon")
        self.assertEqual(run(BIN, "/start").returncode, 0)
        time.sleep(0.5)
        self.assertEqual(main_windows(), [])

    def test_switches_are_case_sensitive(self):
        self.start("/start")
        wait_for(tray_icons, what="the tray icon")
        # "/START" is no switch at all: a plain later start, which shows the window.
        self.assertEqual(run(BIN, "/START").returncode, 0)
        wait_for(main_windows, what="the window shown by a plain later start")

    def test_simultaneous_starts_make_exactly_one_instance(self):
        starts = [self.start() for _ in range(4)]
        wait_for(main_windows, what="a main window")
        # The later starts hand over to the first and end; two instances would both stay.
        alive = lambda: [p for p in starts if p.running()]
        running = wait_for(lambda: len(alive()) == 1 and alive(), timeout=30,
                           what="exactly one start to keep running")
        self.assertEqual(len(main_windows()), 1)
        for p in starts:
            if p is not running[0]:
                self.assertEqual(p.wait(), 0)


class TerminalSwitchTest(DesktopTest):
    def test_help_and_version_answer_without_a_display_or_an_instance(self):
        program = self.start("/start")
        wait_for(tray_icons, what="the tray icon")
        no_display = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        for arg, expected in (("--help", r"\AUsage: pictaro .*--version"),
                              ("--version", r"\Apictaro \d+\.\d+\.\d+\.\d+\n\Z")):
            with self.subTest(arg):
                result = run(BIN, arg, env=no_display)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stdout, expected)
                self.assertEqual(result.stderr, "")
        time.sleep(0.3)
        self.assertEqual(main_windows(), [], "a terminal switch showed the running instance")
        self.assertTrue(program.running())

    def test_help_without_an_instance_starts_nothing(self):
        self.assertEqual(run(BIN, "--help").returncode, 0)
        self.assertEqual(main_windows(), [])
        self.assertFalse(os.path.exists(HIVE), "--help created settings")

    def test_a_near_miss_is_a_plain_start(self):
        self.start("--HELP")
        wait_for(main_windows, what="the window of a plain start")


class EndTest(DesktopTest):
    def test_uninst_ends_the_running_instance_within_about_a_second(self):
        program, _ = self.start_shown()
        began = time.monotonic()
        self.assertEqual(run(BIN, "/uninst").returncode, 0)
        # It returns once the process has ended, not while the instance still tears down.
        self.assertIsNotNone(program.proc.poll(), "/uninst returned before the instance ended")
        self.assertEqual(program.wait(timeout=2), 0)
        self.assertLess(time.monotonic() - began, 3.0)
        wait_for(lambda: not tray_icons(), what="the tray icon to go")

    def test_uninst_gives_up_on_a_stopped_instance_after_about_two_seconds(self):
        program, _ = self.start_shown()
        program.proc.send_signal(signal.SIGSTOP)
        self.addCleanup(lambda: program.proc.send_signal(signal.SIGCONT))
        began = time.monotonic()
        result = run(BIN, "/uninst")
        self.assertLess(time.monotonic() - began, 4.0, "an uninstaller hung on a stopped instance")
        self.assertEqual(result.returncode, 1)
        self.assertIn("did not end", result.stderr)

    def test_uninst_without_an_instance_starts_nothing(self):
        result = run(BIN, "/uninst")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(main_windows(), [])
        self.assertFalse(os.path.exists(HIVE), "a quit request created settings")

    def test_end_of_session_closes_without_asking(self):
        program, _ = self.start_shown()
        program.proc.terminate()
        self.assertEqual(program.wait(timeout=5), 0)

    def test_killed_instance_leaves_the_hive_intact_and_the_next_start_works(self):
        program, _ = self.start_shown()
        wait_for(tray_icons, what="the tray icon")
        program.proc.kill()
        program.wait()
        self.start_shown()
        self.assertEqual(settings(), {"saveto": 0})


def plant_foreign(path):
    """A folder at path that another user owns, as someone could leave in /tmp."""
    os.makedirs(path)
    os.chown(path, NOBODY, NOBODY)


def plant_open(path):
    """A folder of ours that others may enter and write to."""
    os.makedirs(path)
    os.chmod(path, 0o777)


def plant_link(path):
    """A link to a private folder of ours, which someone else could point elsewhere."""
    target = tempfile.mkdtemp()
    os.symlink(target, path)


@unittest.skipUnless(os.geteuid() == 0, "planting another user's folder needs root")
class PrivateFolderTest(DesktopTest):
    """Another local user can neither keep the program from starting nor talk to it."""

    def setUp(self):
        super().setUp()
        shutil.rmtree(RUNTIME, True)  # left by earlier tests' instances
        for folder in (RUNTIME, FALLBACK, CACHE):
            self.addCleanup(shutil.rmtree, folder, True)
        mode = os.stat(USER_RUNTIME).st_mode & 0o7777
        self.addCleanup(os.chown, USER_RUNTIME, os.getuid(), os.getgid())
        self.addCleanup(os.chmod, USER_RUNTIME, mode)

    def socket_in(self, folder):
        return wait_for(lambda: os.path.exists(os.path.join(folder, SOCKET)) and folder,
                        what=f"the socket in {folder}")

    def test_a_planted_folder_is_never_used(self):
        def foreign_runtime(path):
            os.chown(USER_RUNTIME, NOBODY, NOBODY)

        def open_runtime(path):
            os.chmod(USER_RUNTIME, 0o755)
        cases = [
            ("another user's folder", plant_foreign, [RUNTIME], FALLBACK),
            ("a folder others may write to", plant_open, [RUNTIME], FALLBACK),
            ("a link to a folder", plant_link, [RUNTIME], FALLBACK),
            ("the /tmp name taken as well", plant_foreign, [RUNTIME, FALLBACK], CACHE),
            # The runtime folder itself must be the user's own and closed.
            ("a runtime folder of another user", foreign_runtime, [USER_RUNTIME], FALLBACK),
            ("a runtime folder others may enter", open_runtime, [USER_RUNTIME], FALLBACK),
        ]
        for what, plant, planted, used in cases:
            with self.subTest(what):
                for path in planted:
                    plant(path)
                program = self.start()
                self.socket_in(used)
                for path in planted:
                    inside = ([] if os.path.islink(path) else
                              [n for n in os.listdir(path) if n == "pictaro"]
                              if path == USER_RUNTIME else os.listdir(path))
                    self.assertEqual(inside, [], f"{what}: files were put in {path}")
                # A later start and a quit request find the instance where it is.
                self.assertEqual(run(BIN).returncode, 0)
                wait_for(main_windows, what=f"{what}: the window shown by a later start")
                self.assertEqual(run(BIN, "/uninst").returncode, 0)
                self.assertEqual(program.wait(), 0)
                os.chown(USER_RUNTIME, os.getuid(), os.getgid())
                os.chmod(USER_RUNTIME, 0o700)
                for path in planted + [used]:
                    if os.path.islink(path) or os.path.isfile(path):
                        os.remove(path)
                    elif path != USER_RUNTIME:
                        shutil.rmtree(path)

    def test_without_any_private_folder_the_start_says_why(self):
        for path in (RUNTIME, FALLBACK, CACHE):
            plant_foreign(path)
        program = self.start()
        box = wait_for(message_boxes, what="the reason the program cannot start")[0]
        # Dismissed as a user would; on a busy desktop the first close can go astray.
        retry(lambda: close_window(box), lambda: not program.running(), "the box to close")
        self.assertEqual(program.wait(), 1)
        self.assertIn("belongs to another user", program.output())
        self.assertEqual(main_windows(), [])

    def test_a_socket_of_another_user_is_not_talked_to(self):
        os.makedirs(RUNTIME, mode=0o700)
        path = os.path.join(RUNTIME, SOCKET)
        # Listens as another user and prints whatever reaches it.
        impostor = subprocess.Popen(
            [sys.executable, "-c", f"""
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind({path!r})
os.setuid({NOBODY})
s.listen()
print("listening", flush=True)
while True:
    c, _ = s.accept()
    print("got", c.recv(16), flush=True)
"""], stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (impostor.kill(), impostor.wait()))
        self.assertEqual(impostor.stdout.readline().strip(), "listening")
        began = time.monotonic()
        self.assertEqual(run(BIN, "/uninst").returncode, 0)
        self.assertLess(time.monotonic() - began, 3.0)
        # The real instance starts regardless and takes the socket's place.
        program, _ = self.start_shown()
        self.assertEqual(run(BIN, "/uninst").returncode, 0)
        self.assertEqual(program.wait(), 0)
        impostor.kill()
        received = [line for line in impostor.communicate()[0].splitlines() if line != "got b''"]
        self.assertEqual(received, [], "a request went to another user's socket")

    def test_another_user_cannot_make_the_instance_quit(self):
        program, _ = self.start_shown()
        path = self.socket_in(RUNTIME) and os.path.join(RUNTIME, SOCKET)
        # Opened up as far as the file system allows, the socket still answers only us.
        folder = RUNTIME
        while folder != "/":
            mode = os.stat(folder).st_mode & 0o7777
            self.addCleanup(os.chmod, folder, mode)
            os.chmod(folder, mode | 0o011)
            folder = os.path.dirname(folder)
        os.chmod(path, 0o777)
        attempt = subprocess.run(
            ["runuser", "-u", "nobody", "--", sys.executable, "-c", f"""
import socket
s = socket.socket(socket.AF_UNIX)
s.settimeout(3)
s.connect({path!r})
try:
    s.sendall(bytes([2]))
    got = s.recv(1)
except (ConnectionResetError, BrokenPipeError):
    got = b""
print("answer", got)
"""], capture_output=True, text=True, timeout=10)
        self.assertIn("answer b''", attempt.stdout, attempt.stderr)
        time.sleep(0.5)
        self.assertTrue(program.running(), "another user's request ended the instance")


class DeafInstanceTest(DesktopTest):
    def setUp(self):
        super().setUp()
        shutil.rmtree(RUNTIME, True)
        self.addCleanup(shutil.rmtree, RUNTIME, True)

    def test_an_instance_that_cannot_listen_says_why_and_ends(self):
        # Something in the socket's place that no listening replaces.
        os.makedirs(os.path.join(RUNTIME, SOCKET, "left"), mode=0o700)
        os.chmod(RUNTIME, 0o700)
        write_hive({"language": "ru"})
        program = self.start("/start")
        box = wait_for(message_boxes, what="the reason the program cannot listen")[0]
        retry(lambda: close_window(box), lambda: not program.running(), "the box to close")
        self.assertEqual(program.wait(), 1)
        told = [line for line in program.output().splitlines() if line.startswith("pictaro: ")]
        self.assertEqual(len(told), 1, program.output())
        self.assertIn("не удаётся открыть сокет", told[0])
        self.assertIn(os.path.join(RUNTIME, SOCKET), program.output())
        self.assertEqual((main_windows(), tray_icons()), ([], []))


def pictaro_processes():
    """The pids of every running pictaro of this build run by this user, instances and
    commands alike (the Wayland modules, running beside, start theirs as another user)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if (os.readlink(f"/proc/{pid}/exe") == os.path.realpath(BIN)
                    and os.stat(f"/proc/{pid}").st_uid == os.getuid()):
                found.append(int(pid))
        except OSError:
            pass
    return found


class OneInstancePerUserTest(DesktopTest):
    """The user's instance is found by the user's id, whatever the environment of the
    process that looks for it: here in the places the system has, not the test's own."""

    def test_a_command_from_another_environment_finds_the_running_instance(self):
        system = {k: v for k, v in os.environ.items() if k != "PICTARO_TEST_ROOT"}
        uid = os.getuid()
        runtime = f"/run/user/{uid}"
        place = (f"{runtime}/pictaro" if os.path.isdir(runtime) and not os.path.islink(runtime)
                 and os.stat(runtime).st_uid == uid and os.stat(runtime).st_mode & 0o777 == 0o700
                 else f"/tmp/pictaro-{uid}")
        run(BIN, "/uninst", env=system)  # one an earlier run left there
        program = self.start("/start", env=system)
        wait_for(tray_icons, what="the tray icon")
        wait_for(lambda: os.path.exists(os.path.join(place, SOCKET)), what=f"the socket in {place}")
        others = tempfile.mkdtemp()
        os.chmod(others, 0o700)
        without = {k: v for k, v in system.items() if k not in ("XDG_RUNTIME_DIR", "TMPDIR")}
        try:
            for n, (what, env) in enumerate((
                    ("without XDG_RUNTIME_DIR", without),
                    ("with another XDG_RUNTIME_DIR and TMPDIR",
                     dict(system, XDG_RUNTIME_DIR=others, TMPDIR=others))), start=1):
                with self.subTest(what):
                    result = run(BIN, "--capture", env=env, timeout=30)
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (0, os.path.join(HOME, "Desktop", f"P-{n:03}.png") + "\n",
                                      ""))
                    self.assertEqual(pictaro_processes(), [program.pid],
                                     f"{what}: a second instance was started")
        finally:
            for pid in pictaro_processes():
                if pid != program.pid:
                    os.kill(pid, signal.SIGKILL)
            self.assertEqual(run(BIN, "/uninst", env=without).returncode, 0)
            self.assertEqual(program.wait(), 0)
