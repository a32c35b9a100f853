"""A headless GNOME Wayland session for one test module, and programs run in it as its
user would run them.

The session is the test desktop's "gnome" service (tests/desktop), started fresh for
each module that uses it: a portal that has seen a client die mid-dialog may never
answer again, so no module inherits another's session.
"""
import os
import shutil
import subprocess
import tempfile


from pictaro import BIN, write_hive

SOURCE = os.environ.get("PICTARO_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
DESKTOP_SCRIPT = os.path.join(SOURCE, "tests", "desktop")
UID = int(os.environ.get("PICTARO_TEST_UID", "65534"))


def reachable(path, test="-x"):
    """Whether the session's user can reach path: a checkout under /root, say, is not."""
    return subprocess.run(["setpriv", f"--reuid={UID}", f"--regid={UID}", "--clear-groups",
                           "test", test, path], stdin=subprocess.DEVNULL).returncode == 0


class Session:
    """The session of tests/desktop's service "gnome" (or "kwin", a KDE compositor run the
    same way) in a folder of its own."""

    def __init__(self, name, tray=False, service="gnome"):
        base = os.environ.get("PICTARO_DESKTOP_DIR")
        self.scratch = None
        if not base or not reachable(base):
            self.scratch = base = tempfile.mkdtemp(prefix="pictaro-gnome-")
            os.chmod(base, 0o755)
        self.service = service
        self.dir = os.path.join(base, f"{service}-{name}")
        self.env = {}
        self.bin = BIN
        # A StatusNotifierItem host in the top bar (the AppIndicator extension).
        self.tray = tray

    def start(self):
        subprocess.run([DESKTOP_SCRIPT, "start", self.dir, self.service], check=True,
                       timeout=120, stdin=subprocess.DEVNULL,
                       env=dict(os.environ, PICTARO_GNOME_TRAY="1" if self.tray else ""))
        with open(os.path.join(self.dir, f"{self.service}.env"), encoding="utf-8") as f:
            for line in f:
                name, _, value = line.removeprefix("export ").strip().partition("=")
                self.env[name] = value
        self.uid = int(self.env["PICTARO_TEST_UID"])
        self.home = self.env["PICTARO_TEST_HOME"]
        self.config = os.path.join(self.home, ".config")
        self.desktop = os.path.join(self.home, "Desktop")
        self.pictures = os.path.join(self.home, "Pictures")
        for folder in (self.desktop, self.pictures):
            self.make_folder(folder)
        # As xdg-user-dirs-update writes it: GNOME's screenshots go to Pictures.
        with open(os.path.join(self.config, "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write('XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_PICTURES_DIR="$HOME/Pictures"\n')
        os.chown(os.path.join(self.config, "user-dirs.dirs"), self.uid, self.uid)
        # A program the user cannot reach where it was built runs from a copy (it links
        # only system libraries; the browser module goes beside it).
        if not reachable(BIN):
            folder = os.path.join(self.dir, "bin")
            os.makedirs(folder, exist_ok=True)
            os.chmod(folder, 0o755)
            for name in os.listdir(os.path.dirname(BIN)):
                if name == os.path.basename(BIN) or name.endswith(".so"):
                    shutil.copy2(os.path.join(os.path.dirname(BIN), name), folder)
            self.bin = os.path.join(folder, os.path.basename(BIN))

    def stop(self):
        subprocess.run([DESKTOP_SCRIPT, "stop", self.dir, self.service], timeout=120,
                       stdin=subprocess.DEVNULL)
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)

    def make_folder(self, path):
        os.makedirs(path, exist_ok=True)
        os.chown(path, self.uid, self.uid)

    def write_hive(self, values):
        """Writes the program's settings for the session's user, who must own them;
        returns the hive's path."""
        hive = os.path.join(self.config, "pictaro", "user.reg")
        write_hive(values, hive)
        for path in (os.path.dirname(hive), hive):
            os.chown(path, self.uid, self.uid)
        return hive

    def start_program(self, test, settings, *args, env=None):
        """Pictaro started as the session's user with these settings, arguments and
        environment and an empty desktop folder, ended by /uninst once test is done unless
        it has ended already; its process."""
        self.clear(self.desktop)
        self.write_hive(settings)
        program = self.popen(self.bin, *args, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)

        def quit():
            if program.poll() is None:
                self.run(self.bin, "/uninst", timeout=20)
                program.wait(timeout=20)
        test.addCleanup(quit)
        return program

    def clear(self, folder):
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)

    def user_env(self, **extra):
        """The environment of the session's user: no X display, the session's bus."""
        env = {name: value for name, value in os.environ.items()
               if name not in ("DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM")}
        env.update(self.env)
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.config,
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_STATE_HOME=os.path.join(self.home, ".local", "state"))
        env.update(extra)
        return env

    def command(self, *args):
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.uid}", "--clear-groups",
                *args]

    def run(self, *args, timeout=60, text=True, **extra):
        return subprocess.run(self.command(*args), capture_output=True, text=text,
                              timeout=timeout, env=self.user_env(**extra),
                              stdin=subprocess.DEVNULL)

    def popen(self, *args, env=None, **kw):
        return subprocess.Popen(self.command(*args), env=self.user_env(**(env or {})), **kw)

    # --- what the tests ask the desktop, as another program of the user would -------

    def portal_screenshot(self, path):
        """The portal's own picture of the screen, moved to path."""
        result = self.run("/usr/bin/python3", "-c", PORTAL_SHOT)
        if result.returncode != 0:
            raise AssertionError("the portal took no screenshot: " + result.stderr)
        shutil.move(result.stdout.strip(), path)
        return path

    def press(self, *keysyms):
        """Presses the keys together on the session's keyboard, as a user would."""
        result = self.run("/usr/bin/python3", "-c", PRESS, *(hex(k) for k in keysyms))
        if result.returncode != 0:
            raise AssertionError("the keys were not pressed: " + result.stderr)

    def click_at(self, x, y):
        """Moves the pointer to (x, y) (from the top left corner, where it stops) and
        clicks the left button there."""
        result = self.run("/usr/bin/python3", "-c", CLICK, str(x), str(y))
        if result.returncode != 0:
            raise AssertionError("no click: " + result.stderr)

    def gsettings(self, *args):
        result = self.run("gsettings", *args)
        if result.returncode != 0:
            raise AssertionError("gsettings " + " ".join(args) + ": " + result.stderr)
        return result.stdout.strip()

    def allow_screenshots(self, allowed):
        """What the user answered to the desktop's screenshot question."""
        result = self.run("/usr/bin/python3", "-c", PERMISSION, "yes" if allowed else "no")
        if result.returncode != 0:
            raise AssertionError("the permission store was not changed: " + result.stderr)


# Asks org.freedesktop.portal.Screenshot for a picture, without a dialog, and prints
# the file it left.
PORTAL_SHOT = r'''
import os, sys, dbus
from urllib.parse import unquote, urlparse
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib
DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
token = "test%d" % os.getpid()
path = "/org/freedesktop/portal/desktop/request/%s/%s" % (
    bus.get_unique_name()[1:].replace(".", "_"), token)
loop, answer = GLib.MainLoop(), {}
def respond(code, results):
    answer.update(code=int(code), uri=str(results.get("uri", "")))
    loop.quit()
bus.add_signal_receiver(respond, "Response", "org.freedesktop.portal.Request", path=path)
portal = dbus.Interface(bus.get_object("org.freedesktop.portal.Desktop",
                                       "/org/freedesktop/portal/desktop"),
                        "org.freedesktop.portal.Screenshot")
portal.Screenshot("", {"handle_token": token, "interactive": False}, timeout=60)
GLib.timeout_add_seconds(60, loop.quit)
loop.run()
if answer.get("code") != 0:
    sys.exit("answer %r" % answer)
print(unquote(urlparse(answer["uri"]).path))
'''

# A remote-desktop session of the shell, started, as `session`: the seat's keyboard and
# pointer for the scripts below.
REMOTE_SESSION = r'''
import sys, time, dbus
bus = dbus.SessionBus()
desk = bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
path = dbus.Interface(desk, "org.gnome.Mutter.RemoteDesktop").CreateSession()
session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                         "org.gnome.Mutter.RemoteDesktop.Session")
session.Start()
'''

# Presses keysyms in argv together through a remote-desktop session of the shell.
PRESS = REMOTE_SESSION + r'''
keys = [dbus.UInt32(int(k, 0)) for k in sys.argv[1:]]
for key in keys:
    session.NotifyKeyboardKeysym(key, True)
    time.sleep(0.05)
for key in reversed(keys):
    session.NotifyKeyboardKeysym(key, False)
    time.sleep(0.05)
time.sleep(0.3)
session.Stop()
'''

# Moves the pointer far up and left, where the screen's edge stops it, then by argv to
# the point, and clicks there.
CLICK = REMOTE_SESSION + r'''
session.NotifyPointerMotionRelative(-10000.0, -10000.0)
time.sleep(0.2)
session.NotifyPointerMotionRelative(float(sys.argv[1]), float(sys.argv[2]))
time.sleep(0.3)
for down in (True, False):
    session.NotifyPointerButton(272, down)  # BTN_LEFT
    time.sleep(0.1)
time.sleep(0.3)
session.Stop()
'''

PERMISSION = r'''
import sys, dbus
store = dbus.Interface(dbus.SessionBus().get_object(
    "org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore"),
    "org.freedesktop.impl.portal.PermissionStore")
store.SetPermission("screenshot", True, "screenshot", "", [sys.argv[1]])
'''
