"""The update check at start-up against a loopback HTTPS service with a certificate
authority of the test's own: the offer in the user's language, Yes and No, and services
that cannot be reached, say nothing or refuse, none of which holds the program up."""
import os
import signal
import socket
import subprocess
import threading
import time

from netserve import LinkOpener, LoopbackServer, TestCA, http_answer, tls_context
from pictaro import (BIN, HOME, DesktopTest, key_in, main_windows, message_boxes, retry, run,
                     tray_icons, wait_for, write_hive)

DESKTOP = os.path.join(HOME, "Desktop")
LOCK = os.path.join(os.environ.get("XDG_RUNTIME_DIR", "/nonexistent"), "pictaro",
                    "PictaroMutex.lock")


def instance_pids():
    """The processes that hold the instance lock open: the running instance."""
    pids = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            fds = os.listdir(f"/proc/{pid}/fd")
        except OSError:
            continue
        for fd in fds:
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == LOCK:
                    pids.append(int(pid))
                    break
            except OSError:
                pass
    return pids

CA = None


def setUpModule():
    global CA
    CA = TestCA()


OFFER = '{"version":"9.0.0.0","update":"https:\\/\\/localhost\\/get\\/pictaro-9.deb"}'
LINK = "https://localhost/get/pictaro-9.deb"


class SilentService:
    """Accepts every connection and never says a word, not even a TLS greeting."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(32)
        self.port = self.listener.getsockname()[1]
        self.held = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                self.held.append(self.listener.accept()[0])
            except OSError:
                return

    def connections(self):
        return len(self.held)

    def stop(self):
        self.listener.close()
        for conn in self.held:
            conn.close()


def refusing_port():
    """A port that was bound and let go: a connection to it is refused."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def captures():
    return sorted(f for f in os.listdir(DESKTOP) if f.endswith(".png")) \
        if os.path.isdir(DESKTOP) else []


class UpdateCheckTest(DesktopTest):
    def setUp(self):
        super().setUp()
        self.opener = LinkOpener()
        self.server = None

    def tearDown(self):
        if self.server:
            self.server.stop()
        super().tearDown()

    def serve(self, reply, cert=None, key=None):
        self.server = LoopbackServer(lambda exchange: reply,
                                     tls=tls_context(cert or CA.cert, key or CA.key))
        return self.server

    def start_checking(self, locale, *args):
        env = self.opener.env(PICTARO_UPDATE_HOST=f"localhost:{self.server.port}",
                              PICTARO_TEST_CA_FILE=CA.ca, LC_ALL=locale, LANG=locale)
        return self.start(*args, env=env)

    def answer(self, box, key):
        def gone():
            key_in(box, key)
            return box not in message_boxes()
        wait_for(gone, interval=0.5, what=f"the offer to take {key}")

    def header(self, name):
        request = self.server.requests()[0]
        for line in request.head.split(b"\r\n")[1:]:
            field, _, value = line.partition(b": ")
            if field.lower() == name.lower().encode():
                return value.decode()
        return None

    def test_yes_opens_the_offered_link_and_ends_the_program(self):
        self.serve(http_answer(200, OFFER, "application/json; charset=utf-8", b"HTTP/1.1"))
        program = self.start_checking("ko_KR.UTF-8")
        box = wait_for(message_boxes, what="the update offer")[0]

        request = self.server.requests()[0]
        self.assertEqual(request.head.split(b"\r\n")[0], b"GET /api.init.php HTTP/1.1")
        self.assertEqual(self.header("User-Version"), "0.1.0.0")
        self.assertEqual(self.header("User-Language"), "ko")
        self.assertEqual(self.header("User-Debug"), "false")

        # While the offer waits for an answer, the program works: the tray icon is there
        # and a capture command gets its file.
        wait_for(tray_icons, what="the tray icon while the offer shows")
        result = run(BIN, "--capture", "--to", "png", timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.isfile(result.stdout.strip()), result.stdout)
        self.assertIn(box, message_boxes())

        self.answer(box, "alt+y")
        self.assertEqual(program.wait(timeout=10), 0)
        wait_for(self.opener.opened, what="the link to open")
        self.assertEqual(self.opener.settle(), [LINK])
        self.assertEqual(main_windows(), [])

    def test_a_silent_or_refusing_service_holds_nothing_up(self):
        silent = SilentService()
        self.addCleanup(silent.stop)
        write_hive({"mouse": 0})
        for name, port in (("silent", silent.port), ("refusing", refusing_port())):
            with self.subTest(name):
                for f in captures():
                    os.remove(os.path.join(DESKTOP, f))
                env = self.opener.env(PICTARO_UPDATE_HOST=f"127.0.0.1:{port}",
                                      PICTARO_TEST_CA_FILE=CA.ca)
                try:
                    # No instance runs: the command starts one with /start, whose check asks
                    # twenty times, seconds apart.
                    result = run(BIN, "--capture", env=env, timeout=60)
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                    self.assertEqual(result.stdout, os.path.join(DESKTOP, "P-001.png") + "\n")
                    if name == "silent":
                        self.assertLess(silent.connections(), 20, "the capture waited for the check")
                    # The hotkey, the tray and a later start's show request work meanwhile.
                    wait_for(tray_icons, what="the tray icon during the check")
                    retry(lambda: run("xdotool", "key", "Print"),
                          lambda: "P-002.png" in captures(), "the hotkey's capture")
                    subprocess.run([BIN], env=env, timeout=10)
                    wait_for(main_windows, what="the main window during the check")
                finally:
                    # /uninst answers 0 only when the instance ended within its two seconds.
                    # One that did not is ended here, so that it holds up no later test.
                    quit = run(BIN, "/uninst")
                    for pid in instance_pids() if quit.returncode else []:
                        os.kill(pid, signal.SIGKILL)
                    self.assertEqual(quit.returncode, 0)
                wait_for(lambda: not tray_icons() and not main_windows(),
                         what="the instance to go")
                self.assertEqual(message_boxes(), [])

    def test_no_goes_on_with_the_start_whatever_the_status(self):
        # A status other than 200 with an offer in it is still an offer.
        self.serve(http_answer(503, OFFER))
        program = self.start_checking("zh_CN.UTF-8")
        box = wait_for(message_boxes, what="the update offer")[0]
        self.assertEqual(self.header("User-Language"), "zh")
        self.answer(box, "alt+n")
        wait_for(main_windows, what="the main window after No")
        wait_for(tray_icons, what="the tray icon after No")
        self.assertTrue(program.running())
        self.assertEqual(self.opener.settle(), [])

    def test_unreachable_service_costs_one_attempt_or_twenty_at_logon(self):
        # A server whose certificate no trusted authority signed: each attempt fails at
        # the handshake, as it does against an impostor.
        self.serve(http_answer(200, OFFER), CA.stranger, CA.stranger_key)
        program = self.start_checking("en_US.UTF-8")
        wait_for(tray_icons, what="the tray icon")
        wait_for(lambda: self.server.connections == 1, what="the one attempt")
        time.sleep(2.5)  # longer than the pause after a failed attempt
        self.assertEqual(self.server.connections, 1)
        program.stop()
        wait_for(lambda: not tray_icons(), what="the first program to go")

        self.start_checking("en_US.UTF-8", "/start")
        wait_for(tray_icons, what="the tray icon at once")
        wait_for(lambda: self.server.connections == 1 + 20, timeout=20 * 4 + 10,
                 what="twenty attempts")
        time.sleep(2.5)
        self.assertEqual(self.server.connections, 1 + 20)
        self.assertEqual(message_boxes(), [])
        self.assertEqual(self.opener.opened(), [])
