"""Loopback servers that play the maker's web services for the end-to-end tests, a test
certificate authority for the HTTPS one, and a stand-in for xdg-open that notes the links
the program opens instead of starting a browser."""
import os
import socket
import ssl
import subprocess
import tempfile
import threading
import time

from pictaro import HOME


# --- certificates --------------------------------------------------------------------

class TestCA:
    """A certificate authority made for this test run, and a server certificate for
    localhost and 127.0.0.1 signed by it. `stranger` is a certificate for the same names
    that no authority the program trusts has signed."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="pictaro-ca-", dir=HOME or None)
        self.ca = self.path("ca.pem")
        self.cert, self.key = self.path("server.pem"), self.path("server.key")
        self.stranger, self.stranger_key = self.path("stranger.pem"), self.path("stranger.key")
        ext = self.path("ext.cnf")
        with open(ext, "w") as f:
            f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                    "basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n")
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        self.openssl("req", "-x509", *ec, "-keyout", self.path("ca.key"), "-out", self.ca,
                     "-days", "2", "-subj", "/CN=Pictaro Test CA")
        self.openssl("req", "-new", *ec, "-keyout", self.key, "-out", self.path("server.csr"),
                     "-subj", "/CN=localhost")
        self.openssl("x509", "-req", "-in", self.path("server.csr"), "-CA", self.ca,
                     "-CAkey", self.path("ca.key"), "-CAcreateserial", "-out", self.cert,
                     "-days", "2", "-extfile", ext)
        self.openssl("req", "-x509", *ec, "-keyout", self.stranger_key, "-out", self.stranger,
                     "-days", "2", "-subj", "/CN=localhost",
                     "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1")

    def path(self, name):
        return os.path.join(self.dir, name)

    @staticmethod
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True, timeout=30)


# --- a server of raw exchanges -----------------------------------------------------

class Exchange:
    """One connection as the server saw it: the request's bytes and whatever it noted."""

    def __init__(self):
        self.raw = b""
        self.head = b""
        self.body = b""
        self.complete = False


class LoopbackServer:
    """Accepts connections on 127.0.0.1 on a thread of its own, reads one HTTP request
    from each and answers it with answer(exchange): bytes to send, pieces of bytes to send
    one after the other (a generator, which may sleep between them), or None to keep the
    connection open and silent until the server stops."""

    def __init__(self, answer, tls=None):
        self.answer = answer
        self.tls = tls
        self.exchanges = []
        self.connections = 0
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping.is_set():
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.connections += 1
            threading.Thread(target=self.handle, args=(conn,), daemon=True).start()

    def handle(self, conn):
        exchange = Exchange()
        try:
            conn.settimeout(30)
            if self.tls:
                try:
                    conn = self.tls.wrap_socket(conn, server_side=True)
                except (ssl.SSLError, OSError):
                    return  # the client refused the certificate
            data = b""
            while b"\r\n\r\n" not in data:
                piece = conn.recv(65536)
                if not piece:
                    return
                data += piece
            head, _, body = data.partition(b"\r\n\r\n")
            length = 0
            for line in head.split(b"\r\n")[1:]:
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value.strip())
            while len(body) < length:
                piece = conn.recv(65536)
                if not piece:
                    break
                body += piece
            exchange.raw, exchange.head, exchange.body = data[: len(head) + 4] + body, head, body
            exchange.complete = len(body) == length
            with self.lock:
                self.exchanges.append(exchange)
            reply = self.answer(exchange)
            if reply is None:
                self.stopping.wait()
                return
            for piece in [reply] if isinstance(reply, bytes) else reply:
                if self.stopping.is_set():
                    break
                conn.sendall(piece)
        except OSError:
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass

    def stop(self):
        """Stops listening: later connections are refused; silent ones are closed."""
        self.stopping.set()
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()

    def requests(self):
        with self.lock:
            return list(self.exchanges)


def http_answer(status, body, content_type="application/json", version=b"HTTP/1.0"):
    if isinstance(body, str):
        body = body.encode()
    reason = {200: b"OK", 404: b"Not Found", 500: b"Internal Server Error",
              503: b"Service Unavailable"}.get(status, b"Status")
    return (version + b" %d " % status + reason + b"\r\nContent-Type: " + content_type.encode()
            + b"\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)


def tls_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


# --- opening links -----------------------------------------------------------------

class LinkOpener:
    """An xdg-open first on PATH that writes each link it is given to a file. env() is the
    program's environment with it."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="pictaro-open-", dir=HOME or None)
        self.log = os.path.join(self.dir, "opened")
        script = os.path.join(self.dir, "xdg-open")
        with open(script, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' % self.log)
        os.chmod(script, 0o755)

    def env(self, **extra):
        env = os.environ.copy()
        env["PATH"] = self.dir + os.pathsep + env.get("PATH", "")
        env.update(extra)
        return env

    def opened(self):
        try:
            with open(self.log) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def settle(self, seconds=0.5):
        """What was opened once a short while has passed with nothing new."""
        time.sleep(seconds)
        return self.opened()
