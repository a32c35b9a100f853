"""What the tests see and do on a headless GNOME session beyond the portals: its windows
(as xprop and xdotool show them on X11), clicks of any button, and the top bar's tray
(StatusNotifierItem hosts and their menus), asked of the shell and the bus as its own
programs would. The session's test extension lets org.gnome.Shell.Eval answer."""
import json

from pictaro import wait_for


def shell_eval(session, code):
    """The value of JavaScript code evaluated in the shell."""
    result = session.run("/usr/bin/python3", "-c", EVAL, code)
    if result.returncode != 0:
        raise AssertionError("the shell did not evaluate: " + result.stderr)
    return json.loads(result.stdout) if result.stdout.strip() else None


def windows(session, wm_class="pictaro"):
    """The shell's windows of one program: dicts of id (the shell's own, for as long as the
    window lives), title, focus, minimized, x, y, width and height (the frame, in the
    desktop's pixels)."""
    return [w for w in shell_eval(session, WINDOWS) if (w["wm_class"] or "").lower() == wm_class]


def titled(window, title):
    """Whether the window has this title (the toolkit may add " — Pictaro" to it)."""
    return window["title"] == title or window["title"].startswith(title + " \u2014 ")


def window_titled(session, title, focused=True, timeout=30):
    """The program's window with this title once it shows (and has the keyboard) where it
    stays: a window is mapped first and placed after, and on a busy machine the shell can
    be seen between the two, with the window at the screen's corner."""
    last = None

    def shown():
        nonlocal last
        for window in windows(session):
            if titled(window, title) and not window["minimized"] and (
                    window["focus"] or not focused):
                place = tuple(window[k] for k in ("id", "x", "y", "width", "height"))
                stayed, last = place == last, place
                return window if stayed else None
        return None
    return wait_for(shown, timeout=timeout, interval=0.3,
                    what=f"the window {title!r}" + (" with the keyboard" if focused else ""))


def click(session, x, y, button=1):
    """Moves the pointer to (x, y) and clicks button (1 left, 3 right) there."""
    result = session.run("/usr/bin/python3", "-c", CLICK, str(x), str(y), str(button))
    if result.returncode != 0:
        raise AssertionError("no click: " + result.stderr)


def tray_items(session):
    """The StatusNotifierItems the top bar's host shows: [(bus name, object path)]."""
    result = session.run("/usr/bin/python3", "-c", TRAY, "list")
    if result.returncode != 0:
        raise AssertionError("no tray host: " + result.stderr)
    return [tuple(line.split(" ", 1)) for line in result.stdout.splitlines()]


def tray_menu(session, item):
    """The labels of the item's menu, as the host draws them (mnemonics gone)."""
    result = session.run("/usr/bin/python3", "-c", TRAY, "menu", *item)
    if result.returncode != 0:
        raise AssertionError("no tray menu: " + result.stderr)
    return result.stdout.splitlines()


def tray_choose(session, item, label):
    """Chooses the menu item labelled label, as the host does when it is clicked."""
    result = session.run("/usr/bin/python3", "-c", TRAY, "click", *item, label)
    if result.returncode != 0:
        raise AssertionError(f"could not choose {label!r}: " + result.stderr)


EVAL = r'''
import sys, dbus
shell = dbus.Interface(dbus.SessionBus().get_object("org.gnome.Shell", "/org/gnome/Shell"),
                       "org.gnome.Shell")
ok, value = shell.Eval(sys.argv[1])
if not ok:
    sys.exit(str(value))
print(value)
'''

WINDOWS = '''
global.get_window_actors().map(a => a.meta_window).map(w => {
    const r = w.get_frame_rect();
    return {id: w.get_id(), title: w.get_title(), wm_class: w.get_wm_class(), focus: w.has_focus(),
            minimized: w.minimized, x: r.x, y: r.y, width: r.width, height: r.height};
})
'''

# The pointer through a remote-desktop session of the shell: far down and right first,
# where the screen's edge stops it, then back by argv to the point (the top left corner's
# hot-corner barrier would hold a pointer moving out of it), and a click of argv's button.
CLICK = r'''
import sys, time, dbus
bus = dbus.SessionBus()
desk = bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
path = dbus.Interface(desk, "org.gnome.Mutter.RemoteDesktop").CreateSession()
seat = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                      "org.gnome.Mutter.RemoteDesktop.Session")
seat.Start()
seat.NotifyPointerMotionRelative(10000.0, 10000.0)
time.sleep(0.2)
seat.NotifyPointerMotionRelative(float(sys.argv[1]) - 1919.0, float(sys.argv[2]) - 1079.0)
time.sleep(0.3)
button = {1: 272, 2: 274, 3: 273}[int(sys.argv[3])]  # BTN_LEFT, BTN_MIDDLE, BTN_RIGHT
for down in (True, False):
    seat.NotifyPointerButton(button, down)
    time.sleep(0.1)
time.sleep(0.3)
seat.Stop()
'''

# The tray host's items, an item's menu (com.canonical.dbusmenu, as Qt exports it), and
# the "clicked" event the host sends when the user picks a menu entry.
TRAY = r'''
import sys, time, dbus
bus = dbus.SessionBus()
PROPS = "org.freedesktop.DBus.Properties"
watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
if sys.argv[1] == "list":
    for entry in watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                             dbus_interface=PROPS):
        # "name/path", or as the AppIndicator extension keeps them "name@/path".
        entry = str(entry)
        name, at, path = entry.partition("@")
        if not at:
            name, slash, path = entry.partition("/")
            path = "/" + path if slash else "/StatusNotifierItem"
        print(name, path)
    sys.exit(0)
item = bus.get_object(sys.argv[2], sys.argv[3])
menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=PROPS)
menu = dbus.Interface(bus.get_object(sys.argv[2], menu_path), "com.canonical.dbusmenu")
menu.AboutToShow(0)
_, (_, _, children) = menu.GetLayout(0, -1, ["label", "visible", "type"])
entries = []
for child in children:
    id, props, _ = child
    if props.get("type") == "separator" or not props.get("visible", True):
        continue
    entries.append((int(id), str(props.get("label", "")).replace("&", "")))
if sys.argv[1] == "menu":
    for _, label in entries:
        print(label)
    sys.exit(0)
ids = [id for id, label in entries if label == sys.argv[4]]
if not ids:
    sys.exit("no menu entry %r among %r" % (sys.argv[4], [label for _, label in entries]))
menu.Event(ids[0], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())))
'''
