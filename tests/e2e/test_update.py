"""The update check at start-up against a loopback HTTPS service with a certificate
authority of the test's own: the offer in the user's language, Yes and No, and a service
that cannot be reached."""
import time

from netserve import LinkOpener, LoopbackServer, TestCA, http_answer, tls_context
from pictaro import DesktopTest, main_windows, message_boxes, run, tray_icons, wait_for

CA = None


def setUpModule():
    global CA
    CA = TestCA()


OFFER = '{"version":"9.0.0.0","update":"https:\\/\\/localhost\\/get\\/pictaro-9.deb"}'
LINK = "https://localhost/get/pictaro-9.deb"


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
            run("xdotool", "key", "--window", str(box), key)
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
        self.assertEqual(tray_icons(), [], "the start went on before the answer")

        request = self.server.requests()[0]
        self.assertEqual(request.head.split(b"\r\n")[0], b"GET /api.init.php HTTP/1.1")
        self.assertEqual(self.header("User-Version"), "0.1.0.0")
        self.assertEqual(self.header("User-Language"), "ko")
        self.assertEqual(self.header("User-Debug"), "false")

        self.answer(box, "alt+y")
        self.assertEqual(program.wait(timeout=10), 0)
        wait_for(self.opener.opened, what="the link to open")
        self.assertEqual(self.opener.settle(), [LINK])
        self.assertEqual(main_windows(), [])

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
        self.assertEqual(self.server.connections, 1)
        program.stop()
        wait_for(lambda: not tray_icons(), what="the first program to go")

        started = time.monotonic()
        self.start_checking("en_US.UTF-8", "/start")
        wait_for(tray_icons, timeout=20 * 4 + 10, what="the tray icon after twenty attempts")
        self.assertGreaterEqual(time.monotonic() - started, 20 * 1.0)
        self.assertEqual(self.server.connections, 1 + 20)
        self.assertEqual(message_boxes(), [])
        self.assertEqual(self.opener.opened(), [])
