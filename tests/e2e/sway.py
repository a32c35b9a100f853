"""A headless sway session for one test module, and what its user does there: keys typed
on a virtual keyboard (wtype), the pointer moved and clicked through a virtual pointer,
the windows as sway tells them, and the screen as grim reads it.

The session is the test desktop's "sway" service (tests/desktop): sway with the wlroots
portal on a bus that starts nothing on demand.
"""
import json
import os
import select
import shutil
import subprocess
import tempfile

from gnome import Session
from pictaro import wait_for
from wlclient import CLIENT


class SwaySession(Session):
    def __init__(self, name):
        super().__init__(name, service="sway")

    def start(self):
        super().start()
        self.config_file = self.env["PICTARO_TEST_SWAY_CONFIG"]
        # grim's pictures, kept until the session ends.
        self.shots = tempfile.mkdtemp(prefix="pictaro-grim-")
        os.chown(self.shots, self.uid, self.uid)
        self.shot_count = 0
        # One keyboard and one pointer for the session's life, as they stay plugged in: a
        # device that goes takes the keyboard focus and the menus opened meanwhile along.
        # (wtype makes a keyboard of its own for each call too: the session's keeps the seat
        # from losing its last one.)
        self.keyboard = self.popen("wtype", "-s", str(24 * 3600 * 1000))
        self.mouse = self.popen("/usr/bin/python3", "-c", VIRTUAL_POINTER, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.pointer_answer("the virtual pointer")

    def stop(self):
        keyboard = getattr(self, "keyboard", None)
        if keyboard:
            keyboard.kill()
            keyboard.wait()
        mouse = getattr(self, "mouse", None)
        if mouse:
            mouse.stdin.close()
            try:
                mouse.wait(timeout=10)
            except subprocess.TimeoutExpired:
                mouse.kill()
                mouse.wait()
            mouse.stdout.close()
            mouse.stderr.close()
        super().stop()
        if getattr(self, "shots", None):
            shutil.rmtree(self.shots, ignore_errors=True)

    def pointer_answer(self, what):
        ready, _, _ = select.select([self.mouse.stdout], [], [], 30)
        line = self.mouse.stdout.readline().strip() if ready else ""
        if line != "ok":
            self.mouse.kill()
            raise AssertionError(f"no answer from {what}: {line or self.mouse.stderr.read()}")

    def swaymsg(self, *args):
        result = self.run("swaymsg", *args, timeout=20)
        if result.returncode != 0:
            raise AssertionError("swaymsg " + " ".join(args) + ": " + result.stdout + result.stderr)
        return result.stdout

    def add_to_config(self, line):
        """Adds a line to sway's configuration file and has sway read it again, as its user
        does."""
        with open(self.config_file, "a", encoding="utf-8") as f:
            f.write(line + "\n")
        self.swaymsg("reload")

    def windows(self):
        """The windows sway shows: dicts with title, app_id, focused and the rect of the
        window's contents (x, y, width, height) on the screen."""
        tree = json.loads(self.swaymsg("-t", "get_tree", "--raw"))
        found = []

        def walk(node):
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                if child.get("type") in ("con", "floating_con") and child.get("pid"):
                    rect, inner = child["rect"], child["window_rect"]
                    found.append({"title": child.get("name") or "", "app_id": child.get("app_id"),
                                  "focused": child.get("focused", False), "pid": child["pid"],
                                  "x": rect["x"] + inner["x"], "y": rect["y"] + inner["y"],
                                  "width": inner["width"], "height": inner["height"]})
                walk(child)
        walk(tree)
        return found

    def window_titled(self, title, timeout=30):
        def shown():
            return next((w for w in self.windows() if w["title"] == title), None)
        return wait_for(shown, timeout=timeout, interval=0.2, what=f"a window titled {title!r}")

    def type(self, *args):
        """wtype with these arguments: text, or -k KEY, -M/-m MODIFIER, ..."""
        result = self.run("wtype", *args, timeout=20)
        if result.returncode != 0:
            raise AssertionError("wtype " + " ".join(args) + ": " + result.stderr)

    def key(self, *names):
        """Presses keys one after the other (XKB names: Return, Escape, Print, Tab)."""
        args = []
        for name in names:
            args += ["-k", name]
        self.type(*args)

    def pointer(self, *steps):
        """Moves and presses the session's pointer: each step is ("move", x, y), or
        ("press", button) or ("release", button) with button 1 (left), 2 or 3 (right)."""
        for step in steps:
            self.mouse.stdin.write(" ".join(str(v) for v in step) + "\n")
            self.mouse.stdin.flush()
            self.pointer_answer(f"the pointer's step {step}")

    def click_at(self, x, y, button=1):
        self.pointer(("move", x, y), ("press", button), ("release", button))

    def drag(self, x0, y0, x1, y1):
        """A drag with the left button, in steps, as a hand moves."""
        steps = [("move", x0, y0), ("press", 1)]
        for i in range(1, 11):
            steps.append(("move", x0 + (x1 - x0) * i // 10, y0 + (y1 - y0) * i // 10))
        steps.append(("release", 1))
        self.pointer(*steps)

    def grim(self):
        """grim's picture of the whole screen (another program's, through sway's own screen
        copy), as a path."""
        self.shot_count += 1
        path = os.path.join(self.shots, f"screen-{self.shot_count}.png")
        result = self.run("grim", path, timeout=30)
        if result.returncode != 0:
            raise AssertionError("grim: " + result.stderr)
        return path

    def paste(self):
        """The clipboard's text, as another program pastes it; None when it holds none."""
        result = self.run("wl-paste", "--no-newline", timeout=20)
        return result.stdout if result.returncode == 0 else None


# A client of zwlr_virtual_pointer_manager_v1 through libwayland-client: a pointer of its
# own until its input ends, which takes the steps ("move X Y", "press B", "release B") one
# a line, each a frame of its own, and answers "ok" once the compositor has it. The seat of
# a headless sway has no pointer but the ones such clients make.
VIRTUAL_POINTER = CLIENT + r'''
manager_interface, _m = interface(b"zwlr_virtual_pointer_manager_v1", 1, [
    ("create_virtual_pointer", b"?on"), ("destroy", b"")])
pointer_interface, _p = interface(b"zwlr_virtual_pointer_v1", 1, [
    ("motion", b"uff"), ("motion_absolute", b"uuuuu"), ("button", b"uuu"), ("axis", b"uuf"),
    ("frame", b""), ("axis_source", b"u"), ("axis_stop", b"uu"), ("axis_discrete", b"uufi"),
    ("destroy", b"")])

manager, _ = bind(manager_interface, 1)
pointer = send(manager, 0, 1, None, None, new=pointer_interface)
wl.wl_display_roundtrip(display)

def request(opcode, *args):
    send(pointer, opcode, 1, *args)

def now():
    return ctypes.c_uint32(int(time.monotonic() * 1000) & 0xffffffff)

print("ok", flush=True)
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}  # BTN_LEFT, BTN_MIDDLE, BTN_RIGHT
for step in sys.stdin:
    what, *values = step.split()
    if what == "move":
        request(1, now(), ctypes.c_uint32(int(values[0])), ctypes.c_uint32(int(values[1])),
                ctypes.c_uint32(1920), ctypes.c_uint32(1080))
    else:
        request(2, now(), ctypes.c_uint32(BUTTONS[int(values[0]) if values else 1]),
                ctypes.c_uint32(1 if what == "press" else 0))
    request(4)
    wl.wl_display_roundtrip(display)
    time.sleep(0.05)
    print("ok", flush=True)
request(8)
wl.wl_display_roundtrip(display)
'''
