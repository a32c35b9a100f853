"""A session bus of the tests' own, and stand-ins on it for the desktop's notification
service (org.freedesktop.Notifications) and file manager (org.freedesktop.FileManager1)
that note every call they get.

Run as a script it is the stand-in itself: `desktopbus.py LOG [--notifications accept|
refuse] [--file-manager]` owns the names asked for, writes one JSON line to LOG per call,
and prints "ready" once the names are its own.
"""
import json
import os
import select
import subprocess
import sys
import tempfile

# A bus that starts nothing on demand: only what a test starts answers on it.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

NOTIFICATIONS = "org.freedesktop.Notifications"
NOTIFICATIONS_PATH = "/org/freedesktop/Notifications"
FILE_MANAGER = "org.freedesktop.FileManager1"
CONTROL = "local.pictaro.tests.Control"  # the tests' own handle on the stand-in


def read_line(stream, timeout, what):
    """The first line of a child's output, within timeout seconds."""
    ready, _, _ = select.select([stream], [], [], timeout)
    if not ready:
        raise AssertionError(f"timed out after {timeout}s waiting for {what}")
    return stream.readline().strip()


class SessionBus:
    """A private dbus-daemon; address is what DBUS_SESSION_BUS_ADDRESS gets."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="pictaro-bus-")
        config = os.path.join(self.dir, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(dir=self.dir))
        # Its one complaint, that root may not raise its own file limit, says nothing here.
        self.proc = subprocess.Popen(["dbus-daemon", "--nofork", "--config-file", config,
                                      "--print-address"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.address = read_line(self.proc.stdout, 10, "the session bus")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()
        subprocess.run(["rm", "-rf", self.dir], check=False)


class FakeDesktop:
    """The stand-ins, in a process of their own on bus."""

    def __init__(self, bus, notifications=None, file_manager=False):
        self.bus = bus
        fd, self.log = tempfile.mkstemp(prefix="pictaro-desktop-", suffix=".log")
        os.close(fd)
        args = [sys.executable, os.path.abspath(__file__), self.log]
        if notifications:
            args += ["--notifications", notifications]
        if file_manager:
            args.append("--file-manager")
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.address)
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True, env=env)
        line = read_line(self.proc.stdout, 15, "the stand-ins on the bus")
        assert line == "ready", line

    def calls(self, method):
        """The calls of method so far, oldest first, as dicts."""
        with open(self.log) as f:
            return [c for c in map(json.loads, f.read().splitlines()) if c["call"] == method]

    def click(self, id, action="default"):
        """What the notification service tells its clients when the user clicks id."""
        subprocess.run([sys.executable, os.path.abspath(__file__), "--invoke", str(id), action],
                       env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus.address),
                       check=True, timeout=10)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()
        os.remove(self.log)


# --- the stand-ins ------------------------------------------------------------------

def plain(value):
    """A D-Bus value as JSON can hold it."""
    import dbus
    if isinstance(value, (dbus.Array, list)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.String, dbus.ObjectPath, str)):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    return int(value)


def serve(log, notifications, file_manager):
    import dbus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()

    def note(call, **args):
        with open(log, "a") as f:
            f.write(json.dumps(dict(call=call, **{k: plain(v) for k, v in args.items()})) + "\n")

    class Notifications(dbus.service.Object):
        next_id = 0

        @dbus.service.method(NOTIFICATIONS, out_signature="as")
        def GetCapabilities(self):
            note("GetCapabilities")
            return ["actions", "body", "body-markup"]

        @dbus.service.method(NOTIFICATIONS, out_signature="ssss")
        def GetServerInformation(self):
            return ("stand-in", "Pictaro tests", "1", "1.2")

        @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
        def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
            if notifications == "refuse":
                note("Notify", refused=True, summary=summary)
                raise dbus.exceptions.DBusException("No notifications now",
                                                    name="org.freedesktop.DBus.Error.Failed")
            if not replaces:
                Notifications.next_id += 1
            id = replaces or Notifications.next_id
            note("Notify", id=id, app=app, replaces=replaces, icon=icon, summary=summary,
                 body=body, actions=actions, hints=hints, timeout=timeout)
            return id

        @dbus.service.method(NOTIFICATIONS, in_signature="u")
        def CloseNotification(self, id):
            note("CloseNotification", id=id)
            self.NotificationClosed(id, 3)

        @dbus.service.signal(NOTIFICATIONS, signature="us")
        def ActionInvoked(self, id, action):
            pass

        @dbus.service.signal(NOTIFICATIONS, signature="uu")
        def NotificationClosed(self, id, reason):
            pass

        @dbus.service.method(CONTROL, in_signature="us")
        def Invoke(self, id, action):
            self.ActionInvoked(id, action)
            # As desktops do, the notification goes once clicked.
            self.NotificationClosed(id, 2)

    class FileManager(dbus.service.Object):
        @dbus.service.method(FILE_MANAGER, in_signature="ass")
        def ShowItems(self, uris, startup_id):
            note("ShowItems", uris=uris, startup_id=startup_id)

        @dbus.service.method(FILE_MANAGER, in_signature="ass")
        def ShowFolders(self, uris, startup_id):
            note("ShowFolders", uris=uris, startup_id=startup_id)

    names, objects = [], []
    if notifications:
        objects.append(Notifications(bus, NOTIFICATIONS_PATH))
        names.append(dbus.service.BusName(NOTIFICATIONS, bus))
    if file_manager:
        objects.append(FileManager(bus, "/org/freedesktop/FileManager1"))
        names.append(dbus.service.BusName(FILE_MANAGER, bus))
    print("ready", flush=True)
    GLib.MainLoop().run()


def invoke(id, action):
    import dbus
    control = dbus.Interface(dbus.SessionBus().get_object(NOTIFICATIONS, NOTIFICATIONS_PATH),
                             CONTROL)
    control.Invoke(dbus.UInt32(id), action)


if __name__ == "__main__":
    if sys.argv[1] == "--invoke":
        invoke(int(sys.argv[2]), sys.argv[3])
        sys.exit(0)
    serve(sys.argv[1], sys.argv[sys.argv.index("--notifications") + 1]
          if "--notifications" in sys.argv else None, "--file-manager" in sys.argv)
